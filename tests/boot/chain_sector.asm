; Floppy boot sector used by the boot tests: starts sector 0 of hard disk TARGET (a -D
; define) as the BIOS would, with DL = TARGET. With HIDE_EXTENSIONS defined it first hooks
; INT 13h so that the BIOS seems to lack the extensions (AH=41h fails), which makes the boot
; code take its CHS paths. With FAIL_WRITES = n the hook refuses the first n write calls
; (AH=03h, 43h), as a write-protected disk would.
bits 16
cpu 386
        org     0x7C00

        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     es, ax
        sti
        cld
        ; Move out of the way of 7C00, where the MBR goes.
        mov     si, 0x7C00
        mov     di, 0x0600
        mov     cx, 256
        rep     movsw
        jmp     0:relocated - 0x7C00 + 0x0600

relocated:
%if %isdef(HIDE_EXTENSIONS) || %isdef(FAIL_WRITES)
        ; The hook lives in 1 KiB taken from the top of conventional memory.
        dec     word [0x413]
        mov     ax, [0x413]
        shl     ax, 6
        mov     es, ax
        mov     eax, [0x13 * 4]
        mov     [hook_old - 0x7C00 + 0x0600], eax
        mov     si, hook - 0x7C00 + 0x0600
        xor     di, di
        mov     cx, hook_end - hook
        rep     movsb
        cli
        mov     word [0x13 * 4], 0
        mov     [0x13 * 4 + 2], es
        sti
        push    ds
        pop     es
%endif
        mov     ax, 0x0201
        mov     bx, 0x7C00
        mov     cx, 0x0001
        mov     dx, TARGET
        int     0x13
        jc      .fail
        jmp     0:0x7C00
.fail:
        mov     al, '!'
        out     0xE9, al
        mov     al, 0
        out     0xF4, al

hook:
%ifdef HIDE_EXTENSIONS
        cmp     ah, 0x41
        je      .refuse
%endif
%ifdef FAIL_WRITES
        cmp     ah, 0x03
        je      .write
        cmp     ah, 0x43
        jne     .pass
.write:
        cmp     byte [cs:hook_writes - hook], 0
        je      .pass
        dec     byte [cs:hook_writes - hook]
        mov     ah, 3                   ; write protected
        jmp     short .failed
.pass:
%endif
        jmp     far [cs:hook_old - hook]
.refuse:
        mov     ah, 1
.failed:
        push    bp
        mov     bp, sp
        or      byte [bp + 6], 1        ; CF in the flags the IRET restores
        pop     bp
        iret
hook_old: dd 0
%ifdef FAIL_WRITES
hook_writes: db FAIL_WRITES
%endif
hook_end:

        times 510 - ($ - $$) db 0
        dw      0xAA55
