; Boot sector used by the boot tests: reports on the debug port (0E9h) how it was started
; and what the machine looked like, then ends the emulator through isa-debug-exit.
;   BOOT <label> DL=<drive>
;   ENTRY=<the 16 bytes at DS:SI>
;   MBR<drive>=<sector 0 of each hard disk, in hex>
;   KEYS=<codes waiting in the BIOS keyboard buffer, 4 hex digits each>
;   END
; The test writes an eight-character label into bytes 3..10 of each copy.
bits 16
cpu 386
        org     0x7C00

        jmp     short start
        nop
label:  db      "????????"

start:
        mov     [cs:entry_segment], ds
        mov     [cs:entry_offset], si
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     es, ax
        mov     ds, ax
        cld
        mov     [drive], dl

        mov     si, text_boot
        call    put_text
        mov     si, label
        mov     cx, 8
.label: lodsb
        out     0xE9, al
        loop    .label
        mov     si, text_dl
        call    put_text
        mov     al, [drive]
        call    put_hex
        call    put_newline

        mov     si, text_entry
        call    put_text
        push    ds
        lds     si, [entry_offset]
        mov     cx, 16
        call    put_bytes
        pop     ds
        call    put_newline

        ; Sector 0 of every hard disk the BIOS counts.
        mov     dl, 0x80
.disk:
        mov     al, dl
        sub     al, 0x80
        cmp     al, [0x475]
        jae     .keys
        push    dx
        mov     ax, 0x0201
        mov     cx, 0x0001
        xor     dh, dh
        mov     bx, 0x8000
        int     0x13
        pop     dx
        jc      .next
        mov     si, text_mbr
        call    put_text
        mov     al, dl
        call    put_hex
        mov     al, '='
        out     0xE9, al
        mov     si, 0x8000
        mov     cx, 512
        call    put_bytes
        call    put_newline
.next:
        inc     dl
        jmp     .disk

.keys:
        mov     si, text_keys
        call    put_text
.key:
        mov     ah, 0x11                ; enhanced keyboard: every code the buffer holds
        int     0x16
        jz      .keys_done
        mov     ah, 0x10
        int     0x16
        push    ax
        mov     al, ah
        call    put_hex
        pop     ax
        call    put_hex
        mov     al, ' '
        out     0xE9, al
        jmp     .key
.keys_done:
        call    put_newline
        mov     si, text_end
        call    put_text
        mov     al, 0
        out     0xF4, al
.halt:  hlt
        jmp     .halt

put_text:
        lodsb
        test    al, al
        jz      .done
        out     0xE9, al
        jmp     put_text
.done:  ret

put_newline:
        mov     al, 10
        out     0xE9, al
        ret

; CX bytes at DS:SI in hex.
put_bytes:
        lodsb
        call    put_hex
        loop    put_bytes
        ret

put_hex:
        push    ax
        shr     al, 4
        call    .digit
        pop     ax
        and     al, 0x0F
.digit:
        add     al, '0'
        cmp     al, '9'
        jbe     .out
        add     al, 'A' - '9' - 1
.out:
        out     0xE9, al
        ret

text_boot:  db "BOOT ", 0
text_dl:    db " DL=", 0
text_entry: db "ENTRY=", 0
text_mbr:   db "MBR", 0
text_keys:  db "KEYS=", 0
text_end:   db "END", 10, 0

entry_offset:  dw 0
entry_segment: dw 0
drive:         db 0

        times 510 - ($ - $$) db 0
        dw      0xAA55
