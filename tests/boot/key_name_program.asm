; Floppy boot program used by the boot tests: runs the boot manager's key_name routine over a
; list of keyboard codes and writes each name, followed by a zero byte, to the debug port
; (0E9h); then ends the emulator through isa-debug-exit. CODES (a -D define) names a file
; of little-endian 16-bit codes. The boot sector loads the rest of the program from the
; sectors after it on the same track.
bits 16
cpu 8086
        org     0x7C00

        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     es, ax
        sti
        cld
        mov     ax, 0x0200 | ((program_end - rest + 511) / 512)
        mov     bx, rest
        mov     cx, 0x0002              ; cylinder 0, sector 2
        xor     dh, dh                  ; head 0; DL = the drive the BIOS booted
        int     0x13
        jc      .fail
        jmp     rest
.fail:
        mov     al, '!'
        out     0xE9, al
        mov     al, 1
        out     0xF4, al

        times 510 - ($ - $$) db 0
        dw      0xAA55

rest:
        mov     si, codes
.code:
        cmp     si, codes_end
        jae     .done
        lodsw
        push    si
        call    key_name
.char:
        lodsb
        out     0xE9, al
        test    al, al
        jnz     .char
        pop     si
        jmp     short .code
.done:
        xor     al, al
        out     0xF4, al
.halt:
        hlt
        jmp     short .halt

%include "key_names.inc"

codes:
        incbin  CODES
codes_end:
program_end:

%if (program_end - rest) > 17 * 512
%error "the program does not fit on the first track"
%endif
