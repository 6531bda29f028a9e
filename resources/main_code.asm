; Boot manager main code, started by the loader with sectors 1..16 at LoadAddress.
bits 16
cpu 8086
%include "layout.inc"
%include "boot_memory.inc"

        org     MainCodeAddress

; The loader leaves DS = ES = SS = 0, SP = StackTop and DL = the boot drive.
start:
        cld
        mov     [boot_drive], dl
        call    load_track0
        jc      load_error
        mov     [boot_area], bx

        ; Exactly one entry may be active; any flag but 0 and 80h means a damaged table.
        lea     si, [bx + PartitionTableOffset]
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
        mov     dl, [boot_drive]
        mov     bx, BootAddress
        mov     al, 1
        call    read_sectors
        jc      load_error
        cmp     word [BootAddress + SignatureOffset], SignatureFirst | (SignatureSecond << 8)
        jne     no_system
        jmp     start_boot_sector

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
        hlt
        jmp     short .halt

; start_boot_sector: hands over to the boot sector at BootAddress the way an MBR does.
; The MBR goes back to 0:0600 so that DS:SI points at 0:07BE + 16 x n, where boot sectors
; that look at their entry expect it.
; In:  BP -> the active entry inside the boot disk's area, [boot_drive].
; Out: does not return.
start_boot_sector:
        mov     si, [boot_area]
        mov     di, RelocatedMbr
        mov     cx, SectorSize / 2
        rep     movsw
        mov     si, bp
        sub     si, [boot_area]
        add     si, RelocatedMbr
        mov     dl, [boot_drive]
        jmp     0:BootAddress

; disk_area: where track 0 of a hard disk is kept while the boot manager runs.
; In:  DL = hard disk 0x80..0x83.
; Out: BX = address of its area (sector 0 at +0, sector n at +512 x n).
; Clobbers: AX, CL.
disk_area:
        mov     al, dl
        and     al, 3
        mov     cl, 4
        shl     al, cl
        add     al, DiskAreas >> 8
        mov     bh, al
        xor     bl, bl
        ret

; load_track0: reads sectors 0..6 of a hard disk into its area, sector 3 unscrambled.
; In:  DL = hard disk 0x80..0x83.
; Out: CF set when the read failed; BX = the disk's area.
; Clobbers: AX, CX, DH, SI, DI.
load_track0:
        call    disk_area
        mov     si, track0_start
        mov     al, LastDataSector + 1
        call    read_sectors
        jc      .out
        lea     di, [bx + PasswordSector * SectorSize]
        call    unscramble
        clc
.out:
        ret

; unscramble: turns sector 3 back into its plain form. Only a sector carrying the marker is
; stored scrambled (the marker and format byte are never scrambled), so others stay as read.
; In:  DI -> the sector.
; Out: the sector plain.
; Clobbers: AX, CX, DI.
unscramble:
        cmp     word [di + MarkerOffset], MarkerFirst | (MarkerSecond << 8)
        jne     .out
        xor     cx, cx
.byte:
        mov     al, cl
        xor     al, 0xA5
        xor     [di], al
        inc     di
        inc     cx
        cmp     cx, FormatByteOffset
        jb      .byte
.out:
        ret

%include "bios_disk.inc"

; Sector 0 as read_sectors takes an address: CHS cylinder 0, head 0, sector 1; linear 0.
track0_start:
        db      0, 0, 1, 0, 0, 0, 0, 0
        dd      0

msg_invalid: db "Invalid partition table!", 0
msg_load:    db "Error while loading operating system!", 0
msg_none:    db "No operating system!", 0

boot_drive:  db 0
boot_area:   dw 0

%if ($ - $$) > (MainCodeSectors - 1) * SectorSize
%error "main code exceeds nine sectors"
%endif
