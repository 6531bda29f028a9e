; Boot manager loader in the MBR: loads track-0 sectors 1..16 (data and main code) and
; starts the main code. Everything else happens there, so that this stays small.
bits 16
cpu 8086
%include "layout.inc"
%include "boot_memory.inc"

        org     BootAddress

        jmp     short start
        nop
        db      MarkerFirst, MarkerSecond       ; bytes 3, 4
        db      CurrentLoaderVersion            ; byte 5
        db      0                               ; byte 6: option flags, set by the program
        dw      0                               ; bytes 7, 8: checksum, set by the program

start:
        zero_segments
        ; Installation needs 17 sectors per track, so sectors 1..16 are all on cylinder 0,
        ; head 0, and one read fetches them.
        mov     si, track0_address
        mov     bx, LoadAddress
        mov     al, LoaderSectors
        call    read_sectors
        jc      load_error
        ; The last sector of the main code carries the marker; without it the main code was
        ; removed or overwritten, and jumping there would run garbage.
        cmp     word [LoadAddress + (LastMainCodeSector - FirstDataSector) * SectorSize + MarkerOffset], \
                MarkerFirst | (MarkerSecond << 8)
        jne     missing
        jmp     0:MainCodeAddress       ; DL = boot drive

load_error:
        mov     si, msg_load
        jmp     short stop
missing:
        mov     si, msg_missing
stop:
        call    print
.halt:
        hlt
        jmp     short .halt

%include "bios_disk.inc"

; Sector 1 as read_sectors takes an address: CHS cylinder 0, head 0, sector 2; linear 1.
track0_address:
        db      0, 0, FirstDataSector + 1, 0, 0, 0, 0, 0
        dd      FirstDataSector

msg_load:    db "Error while loading the boot manager!", 0
msg_missing: db "Boot manager code missing!", 0

%if ($ - $$) > MbrCodeSize
%error "loader exceeds the MBR code area"
%endif
