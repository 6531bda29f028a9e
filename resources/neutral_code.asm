; Neutral MBR code: boots the active partition of the disk it was started from. It is what
; an MBR holds when the boot manager is not installed.
bits 16
cpu 8086
%include "layout.inc"
%include "boot_memory.inc"

        org     RelocatedMbr

start:
        zero_segments
        ; The partition's boot sector must go to 7C00, where this code runs now.
        mov     si, BootAddress
        mov     di, RelocatedMbr
        mov     cx, SectorSize / 2
        rep     movsw
        jmp     0:relocated

relocated:
        ; Exactly one entry may be active; any flag but 0 and 80h means a damaged table.
        mov     si, RelocatedMbr + PartitionTableOffset
        xor     bp, bp                  ; the active entry, 0 while none is found
        mov     cx, MbrEntries
.scan:
        mov     al, [si + EntryBootIndicator]
        test    al, al
        jz      .next
        cmp     al, BootableIndicator
        jne     invalid_table
        test    bp, bp
        jnz     invalid_table
        mov     bp, si
.next:
        add     si, PartitionEntrySize
        loop    .scan
        test    bp, bp
        jz      no_system

        mov     si, bp
        mov     bx, BootAddress
        mov     al, 1
        call    read_sectors
        jc      load_error
        cmp     word [BootAddress + SignatureOffset], SignatureFirst | (SignatureSecond << 8)
        jne     no_system
        ; DL is still the boot drive; DS:SI points at the entry, as boot sectors expect.
        mov     si, bp
        jmp     0:BootAddress

invalid_table:
        mov     si, msg_invalid
        jmp     short stop
load_error:
        mov     si, msg_load
        jmp     short stop
no_system:
        mov     si, msg_none
stop:
        call    print
.halt:
        hlt                             ; nothing more to do; interrupts stay on for the keyboard
        jmp     short .halt

%include "bios_disk.inc"

msg_invalid: db "Invalid partition table!", 0
msg_load:    db "Error while loading operating system!", 0
msg_none:    db "No operating system!", 0

%if ($ - $$) > MbrCodeSize
%error "neutral code exceeds the MBR code area"
%endif
