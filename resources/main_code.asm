; Boot manager main code, started by the loader with sectors 1..16 at LoadAddress.
; It reads track 0 of every hard disk, shows the opening text and the menu of bootimages,
; asks for passwords, arranges the MBRs for the chosen bootimage and boots it.
bits 16
cpu 8086
%include "layout.inc"
%include "boot_screen.inc"
%include "boot_memory.inc"

        org     MainCodeAddress

; Where things are inside a disk's area (track-0 sector n at n x 512).
%define MbrAt           0
%define TableAt         (BootManagerTableSector * SectorSize)
%define ImagesAt        (BootimageSector * SectorSize)
%define PasswordsAt     (PasswordSector * SectorSize)
%define KeysAt          (KeyboardSector * SectorSize)
%define ColorsAt        (ColorSector * SectorSize + ColorAttributes)
%define OpeningTextAt   (ColorSector * SectorSize + TextFirstPart)
%define WindowAt        (TextSector * SectorSize + TextWindowLeft)

%define VideoSegment    0xB800
%define MaxHarddisks    4
%define NoDisk          0xF3            ; a drive-number field that names no drive
%define TicksPerTenSeconds 182          ; the BIOS timer runs at 18.2 Hz
%define TicksLostAtMidnight 0xB0      ; the low word falls from 00B0h to 0 at midnight
%define OpeningTextSeconds 3
%define KeyUp           0x48
%define KeyDown         0x50
%define KeyHome         0x47
%define KeyEnd          0x4F
%define CharEnter       0x0D
%define CharEscape      0x1B
%define CharBackspace   0x08

%macro color 2                          ; color register, attribute (Color... in boot_screen.inc)
        mov     %1, [colors + %2]
%endmacro

; The loader leaves DS = ES = SS = 0, SP = StackTop and DL = the boot drive.
start:
        cld
        mov     [boot_drive], dl
        ; The BIOS counts its hard disks in the data area; the boot manager serves four.
        mov     al, [0x475]
        cmp     al, MaxHarddisks
        jbe     .count
        mov     al, MaxHarddisks
.count:
        mov     [disk_count], al
        mov     dl, 0x80
.load:
        mov     al, dl
        sub     al, 0x80
        cmp     al, [disk_count]
        jae     .loaded
        push    dx
        call    load_installed
        pop     dx
        inc     dl
        jmp     short .load
.loaded:
        ; The disk the loader came from holds the configuration that counts.
        mov     dl, [boot_drive]
        call    installed_bit
        test    [installed], al
        jnz     .configured
        mov     dl, [boot_drive]
        call    load_installed
        jnc     .configured
        ; Without its data sectors the boot manager can still do what an MBR does.
        mov     dl, [boot_drive]
        call    load_boot_sector
        jc      .fatal
        jmp     start_boot_sector
.fatal:
        call    print
.halt:
        hlt
        jmp     short .halt

.configured:
        mov     dl, [boot_drive]
        call    disk_area
        mov     [config], bx
        lea     si, [bx + ColorsAt]
        mov     di, colors
        mov     cx, ColorAttributeCount
        rep     movsb
        mov     al, [bx + ImagesAt + AutobootOffset]
        mov     [countdown], al
        mov     al, [bx + ImagesAt + DefaultBootimage]
        cmp     byte [bx + ImagesAt + OldSelectOffset], 1
        jne     .default
        mov     al, [bx + ImagesAt + LastBooted]
.default:
        mov     [default_image], al
        ; Before any bootimage is set up, the disk boots as the MBR alone would boot it.
        mov     byte [show_all], 1
        call    build_items
        mov     byte [show_all], 0
        cmp     byte [item_count], 0
        jne     .menu_wanted
        mov     dl, [boot_drive]
        call    load_boot_sector
        jc      .fatal
        jmp     start_boot_sector
.menu_wanted:

        mov     bx, [config]
        test    byte [bx + MbrAt + LoaderFlagsOffset], LoaderFlagMbrChecksum
        jz      .checked
        call    loader_intact
        je      .checked
        mov     si, msg_changed
        call    message_box
.checked:
        mov     bx, [config]
        test    byte [bx + MbrAt + LoaderFlagsOffset], LoaderFlagHidden
        jz      .visible
        ; Hidden: nothing is shown; a key within the automatic-boot time opens the menu.
        mov     al, [countdown]
        cmp     al, AutobootNone
        jne     .wait
        xor     al, al
.wait:
        call    wait_for_key
        jc      .interrupted
        call    build_items
        call    select_default
        jmp     boot_selected
.interrupted:
        mov     ah, 0x10                ; the key only opens the menu
        int     0x16
        mov     byte [countdown], AutobootNone
        jmp     short .menu
.visible:
        call    show_opening_text
.menu:
        call    build_items
        call    select_default
        mov     al, [countdown]
        call    start_timer

menu_redraw:
        call    draw_menu
menu_loop:
        call    draw_countdown
        mov     ah, 0x11
        int     0x16
        jnz     .key
        cmp     byte [countdown], AutobootNone
        je      .idle
        call    seconds_left
        test    al, al
        jnz     .idle
        mov     byte [countdown], AutobootNone  ; once only: a refused password stays in the menu
        jmp     boot_selected
.idle:
        hlt                             ; until the next timer tick or key
        jmp     short menu_loop
.key:
        mov     byte [countdown], AutobootNone  ; any key ends the automatic boot
        mov     ah, 0x10
        int     0x16
        call    is_hot_key
        jne     .navigate
        mov     byte [show_all], 1
        mov     bl, [selected]
        xor     bh, bh
        mov     al, [items + bx]
        mov     [default_image], al     ; keep the selection where it was
        call    build_items
        call    select_default
        jmp     short menu_redraw
.navigate:
        cmp     al, CharEnter
        je      boot_selected
        mov     bl, [selected]
        cmp     ah, KeyUp
        jne     .down
        dec     bl
        jns     .moved
        jmp     short menu_loop
.down:
        cmp     ah, KeyDown
        jne     .home
        inc     bl
        cmp     bl, [item_count]
        jb      .moved
        jmp     short menu_loop
.home:
        cmp     ah, KeyHome
        jne     .end
        xor     bl, bl
        jmp     short .moved
.end:
        cmp     ah, KeyEnd
        jne     menu_loop
        mov     bl, [item_count]
        dec     bl
        js      menu_loop
.moved:
        mov     [selected], bl
        jmp     menu_redraw

; boot_selected: boots the selected item after its password; a refusal or a failure shows
; why and goes back to the menu.
boot_selected:
        cmp     byte [item_count], 0
        je      .nothing
        mov     bl, [selected]
        xor     bh, bh
        mov     al, [items + bx]
        mov     [image], al
        call    check_password
        jc      .back
        call    boot_image              ; returns only when booting failed
        jmp     short .failed
.nothing:
        mov     si, msg_no_images
.failed:
        call    message_box
.back:
        mov     byte [countdown], AutobootNone
        jmp     menu_redraw

; ---------------------------------------------------------------------------------------
; Disks

; load_installed: reads track 0 of a hard disk and notes whether the boot manager is on it.
; In:  DL = hard disk.
; Out: CF clear when it is installed (sectors 1, 2, 3 carry the marker); BX = its area.
; Clobbers: AX, CX, DX, SI, DI.
load_installed:
        push    dx
        call    load_track0
        pop     dx
        jc      .out
        mov     ax, MarkerFirst | (MarkerSecond << 8)
        cmp     [bx + TableAt + MarkerOffset], ax
        jne     .absent
        cmp     [bx + ImagesAt + MarkerOffset], ax
        jne     .absent
        cmp     [bx + PasswordsAt + MarkerOffset], ax
        jne     .absent
        call    installed_bit
        or      [installed], al
        clc
        ret
.absent:
        stc
.out:
        ret

; installed_bit: In: DL = hard disk. Out: AL = its bit in [installed]. Clobbers: CL.
installed_bit:
        mov     cl, dl
        and     cl, MaxHarddisks - 1
        mov     al, 1
        shl     al, cl
        ret

; disk_area: where track 0 of a hard disk is kept while the boot manager runs.
; In:  DL = hard disk 0x80..0x83.
; Out: BX = address of its area (sector 0 at +0, sector n at +512 x n).
; Clobbers: AX, CL.
disk_area:
        mov     al, dl
        and     al, MaxHarddisks - 1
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
        mov     si, sector0_address
        mov     al, LastDataSector + 1
        call    read_sectors
        jc      .out
        lea     di, [bx + PasswordsAt]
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

; write_sector: writes one sector of a disk's area back to the disk.
; In:  DL = hard disk, BX -> the sector in memory, SI -> its address (sector0_address or
;      sector2_address).
; Out: CF set when the write failed.
; Clobbers: AX, CX, DH.
write_sector:
        mov     ax, 0x0301
        jmp     transfer_sectors

; loader_intact: compares the loader's checksum with its code, as the program computed it.
; In:  BX -> the MBR.
; Out: ZF set when they agree.
; Clobbers: AX, CX, DX, SI.
loader_intact:
        lea     si, [bx + LoaderChecksumFirst]
        mov     cx, LoaderChecksumLast - LoaderChecksumFirst + 1
        xor     dx, dx
        xor     ah, ah
.add:
        lodsb
        add     dx, ax
        loop    .add
        cmp     dx, [bx + LoaderChecksumOffset]
        ret

; ---------------------------------------------------------------------------------------
; Booting

; load_boot_sector: loads the boot sector of the active partition of a hard disk's MBR
; (as it is in the disk's area) to BootAddress.
; In:  DL = hard disk.
; Out: CF clear and BP -> the active entry in the area; CF set and SI -> the message why not.
; Clobbers: AX, BX, CX, DH, SI, DI.
load_boot_sector:
        push    dx
        call    disk_area
        pop     dx
        mov     [boot_area], bx
        ; Exactly one entry may be active; any flag but 0 and 80h means a damaged table.
        lea     si, [bx + PartitionTableOffset]
        xor     bp, bp
        mov     cx, MbrEntries
.scan:
        mov     al, [si + EntryBootIndicator]
        test    al, al
        jz      .next
        cmp     al, BootableIndicator
        jne     .invalid
        test    bp, bp
        jnz     .invalid
        mov     bp, si
.next:
        add     si, PartitionEntrySize
        loop    .scan
        mov     si, msg_none
        test    bp, bp
        jz      .fail
        mov     si, bp
        mov     bx, BootAddress
        mov     al, 1
        call    read_sectors
        mov     si, msg_load
        jc      .fail
        mov     si, msg_none
        cmp     word [BootAddress + SignatureOffset], SignatureFirst | (SignatureSecond << 8)
        jne     .fail
        clc
        ret
.invalid:
        mov     si, msg_invalid
.fail:
        stc
        ret

; start_boot_sector: hands over to the boot sector at BootAddress the way an MBR does.
; The MBR goes to 0:0600 so that DS:SI points at 0:07BE + 16 x n, where boot sectors that
; look at their entry expect it.
; In:  DL = the boot drive, BP -> the active entry inside [boot_area].
; Out: does not return.
start_boot_sector:
        mov     si, [boot_area]
        mov     di, RelocatedMbr
        mov     cx, SectorSize / 2
        rep     movsw
        mov     si, bp
        sub     si, [boot_area]
        add     si, RelocatedMbr
        jmp     0:BootAddress

; boot_image: boots bootimage [image]: MBRs rebuilt, choice recorded, boot sector loaded,
; keyboard buffer filled, boot sector started.
; Out: returns only on failure, with SI -> the message; a disk that could not be written is
;      read again, so its area matches the disk.
; Clobbers: everything.
boot_image:
        mov     dl, 0x80
.disks:
        call    installed_bit
        test    [installed], al
        jz      .next
        push    dx
        call    arrange_mbr
        pop     dx
        jc      .write_error
        push    dx
        call    record_choice
        pop     dx
        jc      .write_error
.next:
        inc     dl
        cmp     dl, 0x80 + MaxHarddisks
        jb      .disks

        call    boot_device
        mov     dl, al
        cmp     al, 0x80
        jb      .floppy
        cmp     al, 0x80 + MaxHarddisks
        jae     .no_device
        push    dx
        call    load_boot_sector
        pop     dx
        jc      .out
        push    bp
        push    dx
        call    push_keys
        call    restore_screen
        pop     dx
        pop     bp
        jmp     start_boot_sector
.floppy:
        mov     si, msg_no_floppy
        call    image_record
        test    byte [bx + BootimageFlags], BootimageFlagFloppy
        jz      .fail
        mov     si, floppy_address
        mov     bx, BootAddress
        mov     al, 1
        push    dx
        call    read_sectors
        pop     dx
        mov     si, msg_load
        jc      .fail
        mov     si, msg_none
        cmp     word [BootAddress + SignatureOffset], SignatureFirst | (SignatureSecond << 8)
        jne     .fail
        push    dx
        call    push_keys
        call    restore_screen
        pop     dx
        xor     si, si
        jmp     0:BootAddress
.no_device:
        mov     si, msg_no_device
        jmp     short .fail
.write_error:
        ; The disk's area holds what could not be written: read the disk again, so that the
        ; next choice compares with what the disk holds and writes again.
        call    load_track0             ; DL = that disk
        mov     si, msg_write
.fail:
        stc
.out:
        ret

; image_record: In: [image]. Out: BX -> its record in sector 2 of the configuration disk.
; Clobbers: AX, CL.
image_record:
        mov     bx, [config]
image_record_in:                        ; the same in the area at BX
        mov     al, [image]
        mov     cl, 5                   ; 32-byte records
        shl     al, cl
        xor     ah, ah
        add     bx, ax
        add     bx, ImagesAt
        ret

; arrange_mbr: puts the bootimage's partitions into the four entries of one disk's MBR, from
; that disk's boot-manager table, marks the active slot, and writes the MBR when it changed.
; In:  DL = installed hard disk, [image].
; Out: CF set when the write failed.
; Clobbers: AX, BX, CX, SI, DI, BP.
arrange_mbr:
        push    dx
        call    disk_area
        pop     dx
        mov     bp, bx                  ; the disk's area
        call    image_record_in         ; BX -> the record on this disk
        mov     di, new_table
        xor     cx, cx                  ; CL = slot
.slot:
        mov     si, cx
        shr     si, 1
        mov     al, [bx + si + BootimageSlots12]
        test    cl, 1
        jz      .low
        shr     al, 1
        shr     al, 1
        shr     al, 1
        shr     al, 1
.low:
        and     al, 0x0F
        cmp     al, EmptySlot
        je      .empty
        push    cx
        mov     cl, 4
        shl     al, cl
        xor     ah, ah
        lea     si, [bp + TableAt]
        add     si, ax
        mov     cx, PartitionEntrySize
        rep     movsb
        mov     byte [di - PartitionEntrySize + EntryBootIndicator], 0
        pop     cx
        jmp     short .placed
.empty:
        push    cx
        mov     cx, PartitionEntrySize
        xor     al, al
        rep     stosb
        pop     cx
.placed:
        inc     cl
        cmp     cl, MbrEntries
        jb      .slot
        ; Only the boot disk's record names an active slot (the others hold 4).
        mov     al, [bx + BootimageActiveSlot]
        cmp     al, MbrEntries
        jae     .compare
        mov     cl, 4
        shl     al, cl
        xor     ah, ah
        mov     si, ax
        mov     byte [new_table + si + EntryBootIndicator], BootableIndicator
.compare:
        mov     si, new_table
        lea     di, [bp + PartitionTableOffset]
        mov     cx, MbrEntries * PartitionEntrySize
        repe    cmpsb
        je      .unchanged
        mov     si, new_table
        lea     di, [bp + PartitionTableOffset]
        mov     cx, MbrEntries * PartitionEntrySize
        rep     movsb
        mov     bx, bp
        mov     si, sector0_address
        jmp     write_sector            ; the loader in bytes 0..445 goes back as it was read
.unchanged:
        clc
        ret

; record_choice: notes the bootimage in sector 2 (for the last-choice option) and writes the
; sector when the byte changed.
; In:  DL = installed hard disk, [image].
; Out: CF set when the write failed.
; Clobbers: AX, BX, CX, DH, SI.
record_choice:
        push    dx
        call    disk_area
        pop     dx
        add     bx, ImagesAt
        mov     al, [image]
        cmp     [bx + LastBooted], al
        je      .same
        mov     [bx + LastBooted], al
        mov     si, sector2_address
        jmp     write_sector
.same:
        clc
        ret

; boot_device: the device the bootimage boots. Sector 2 names it as seen from each disk: the
; first disk holds the drive number itself, another disk 80h when it is the boot disk itself;
; floppy numbers stand as they are. The first disk, when installed, has the last word.
; In:  [image].
; Out: AL = drive number, NoDisk when none is known.
; Clobbers: BX, CX, DX, AH.
boot_device:
        mov     ah, NoDisk
        mov     dl, 0x80 + MaxHarddisks - 1
.disk:
        push    ax
        call    installed_bit
        test    [installed], al
        pop     ax
        jz      .next
        push    ax
        push    dx
        call    disk_area
        call    image_record_in
        pop     dx
        pop     ax
        mov     al, [bx + BootimageBootDisk]
        cmp     al, 0x80
        jb      .take                   ; a floppy
        cmp     dl, 0x80
        je      .take                   ; the first disk's own view
        cmp     al, 0x80
        jne     .next
        mov     al, dl                  ; this disk is the boot disk
.take:
        mov     ah, al
.next:
        dec     dl
        cmp     dl, 0x80
        jae     .disk
        mov     al, ah
        ret

; push_keys: feeds the bootimage's keyboard buffer to the BIOS, as if typed. A few codes are
; the boot manager's own names for keys the BIOS reports differently; they become the
; BIOS's codes here.
; In:  [image].
; Clobbers: AX, BX, CX, SI.
push_keys:
        mov     al, [image]
        mov     cl, 5
        shl     al, cl
        xor     ah, ah
        mov     si, [config]
        add     si, ax
        add     si, KeysAt
        mov     bx, KeyboardBufferKeys
.key:
        lodsw
        test    ax, ax
        jz      .done                   ; 0 ends the list
        push    si
        mov     si, own_codes
.convert:
        cmp     word [si], 0
        je      .push
        cmp     ax, [si]
        je      .converted
        add     si, 4
        jmp     short .convert
.converted:
        mov     ax, [si + 2]
.push:
        pop     si
        mov     cx, ax
        mov     ah, 0x05
        int     0x16
        dec     bx
        jnz     .key
.done:
        ret

; prepare_screen: switches to a known text mode, whatever the BIOS left, the first time
; the boot manager shows something; a hidden menu leaves the screen as it was.
; Clobbers: AX, CX.
prepare_screen:
        cmp     byte [screen_ready], 0
        jne     .out
        mov     ax, 0x0003
        int     0x10
        mov     ah, 0x01                ; no blinking cursor over the menu
        mov     cx, 0x2000
        int     0x10
        mov     byte [screen_ready], 1
.out:
        ret

; restore_screen: leaves the screen as a booted system expects it: cleared, cursor on.
; Clobbers: AX, CX.
restore_screen:
        mov     ax, 0x0003
        int     0x10
        ret

; ---------------------------------------------------------------------------------------
; Menu

; is_used: In: BX -> a bootimage record. Out: ZF clear when its name is not all spaces.
; Clobbers: CX, SI.
is_used:
        mov     si, bx
        mov     cx, BootimageNameSize
.char:
        cmp     byte [si], ' '
        je      .space
        cmp     byte [si], 0
        jne     .out                    ; ZF clear
.space:
        inc     si
        loop    .char
        xor     cx, cx                  ; ZF set: all spaces
.out:
        ret

; build_items: the menu items: used bootimages, the invisible ones only after a hot key.
; Out: [items], [item_count].
; Clobbers: AX, BX, CX, DX, SI, DI.
build_items:
        mov     di, items
        xor     dl, dl                  ; bootimage number
        mov     bx, [config]
        add     bx, ImagesAt
.image:
        call    is_used
        jz      .next
        test    byte [bx + BootimageFlags], BootimageFlagInvisible
        jz      .take
        cmp     byte [show_all], 0
        je      .next
.take:
        mov     [di], dl
        inc     di
.next:
        add     bx, BootimageRecordSize
        inc     dl
        cmp     dl, BootimageRecords
        jb      .image
        mov     ax, di
        sub     ax, items
        mov     [item_count], al
        ret

; select_default: selects [default_image] when it is an item, else the first item.
; Clobbers: AX, CX, DI.
select_default:
        mov     al, [default_image]
        mov     di, items
        mov     cl, [item_count]
        xor     ch, ch
        jcxz    .first
        repne   scasb
        jne     .first
        dec     di
        sub     di, items
        mov     ax, di
        mov     [selected], al
        ret
.first:
        mov     byte [selected], 0
        ret

; is_hot_key: In: AX = key read with INT 16h AH=10h. Out: ZF set when it is one of the two
; hot keys (0 = no hot key). The grey-key marker E0h in the low byte also matches 00h, as
; the codes are stored for the keys without it.
; Clobbers: BX, CX.
is_hot_key:
        mov     bx, [config]
        mov     cx, ax
        cmp     cl, 0xE0
        jne     .compare
        xor     cl, cl
.compare:
        mov     bx, [bx + ImagesAt + FirstHotKey]
        call    .one
        je      .out
        mov     bx, [config]
        mov     bx, [bx + ImagesAt + SecondHotKey]
.one:
        test    bx, bx
        jz      .no
        cmp     bx, ax
        je      .out
        cmp     bx, cx
.out:
        ret
.no:
        inc     bx                      ; ZF clear
        ret

; menu_box: the rectangle of the menu box for the current item count.
; Out: DL, DH = left, top; CL, CH = right, bottom.
; Clobbers: AX.
menu_box:
        mov     al, [item_count]
        add     al, MenuRowsBesideItems
        mov     ah, al
        shr     ah, 1
        mov     dh, MenuCenterRow
        sub     dh, ah
        mov     ch, dh
        add     ch, al
        dec     ch
        mov     dl, MenuLeft
        mov     cl, MenuRight
        ret

; draw_menu: the whole menu screen.
; Clobbers: AX, BX, CX, DX, SI, DI.
draw_menu:
        call    prepare_screen
        color   ah, ColorBackground
        mov     al, BackgroundCharacter
        xor     dx, dx
        mov     cx, ((StatusRow - 1) << 8) | (ScreenColumns - 1)
        call    fill
        ; Status line.
        color   ah, ColorStatusLine
        mov     al, ' '
        mov     dx, StatusRow << 8
        mov     cx, (StatusRow << 8) | (ScreenColumns - 1)
        call    fill
        mov     dl, StatusTextColumn
        mov     si, msg_status
        call    put_text
        ; The hot keys by name; the two longest names still leave a gap before the countdown.
        mov     bx, [config]
        mov     ax, [bx + ImagesAt + FirstHotKey]
        or      ax, [bx + ImagesAt + SecondHotKey]
        jz      .no_hot_keys
        mov     ax, [bx + ImagesAt + FirstHotKey]
        call    put_hot_key
        mov     bx, [config]
        mov     ax, [bx + ImagesAt + SecondHotKey]
        call    put_hot_key
        color   ah, ColorStatusLine
        mov     si, msg_hot_keys
        call    put_text
.no_hot_keys:
        ; Box and header.
        call    menu_box
        color   ah, ColorMenuBorder
        call    box
        inc     dh
        inc     dl
        dec     cl
        color   ah, ColorMenu
        mov     al, ' '
        push    cx
        dec     ch
        call    fill
        pop     cx
        dec     dh
        mov     dl, MenuHeaderColumn
        color   ah, ColorMenuHeader
        mov     si, msg_header
        call    put_text
        ; Items.
        call    menu_box
        add     dh, MenuFirstItemRow
        xor     bx, bx
.item:
        cmp     bl, [item_count]
        jae     .done
        color   ah, ColorMenu
        cmp     bl, [selected]
        jne     .colored
        color   ah, ColorMenuSelection
        push    cx
        mov     dl, SelectionLeft
        mov     cl, SelectionRight
        mov     ch, dh
        mov     al, ' '
        call    fill
        pop     cx
.colored:
        mov     dl, ItemColumn
        push    bx
        push    ax
        mov     al, [items + bx]
        mov     [image], al
        call    image_record
        mov     si, bx
        pop     ax
        mov     cx, BootimageNameSize
        call    put_chars
        pop     bx
        inc     dh
        inc     bl
        jmp     short .item
.done:
        ret

; put_hot_key: writes a hot key's name and a blank on the status line; nothing for 0.
; In:  AX = keyboard code; DL, DH = column, row.
; Out: DL past the blank.
; Clobbers: AX, BX, CX, SI, DI.
put_hot_key:
        test    ax, ax
        jz      .out
        push    dx
        call    key_name
        pop     dx
        color   ah, ColorHotKeys
        call    put_text
        inc     dl                      ; the status line is blank already
.out:
        ret

; draw_countdown: the seconds left before the automatic boot, on the status line; nothing
; once the countdown is off.
; Clobbers: AX, BX, CX, DX, SI, DI.
draw_countdown:
        call    seconds_left
        mov     bl, al
        color   ah, ColorStatusLine
        mov     al, ' '
        mov     dx, (StatusRow << 8) | CountdownColumn
        mov     cx, (StatusRow << 8) | (ScreenColumns - 1)
        call    fill
        cmp     byte [countdown], AutobootNone
        je      .out
        color   ah, ColorTime
        mov     si, msg_autoboot
        call    put_text
        mov     al, bl
        call    put_number
        color   ah, ColorTime
        mov     si, msg_seconds
        call    put_text
.out:
        ret

; start_timer: starts counting AL seconds down from now. Clobbers: AX.
start_timer:
        mov     [timer_seconds], al
        call    read_ticks
        mov     [timer_start], ax
        ret

; read_ticks: Out: AX = the low word of the BIOS tick count. Clobbers: nothing else.
read_ticks:
        cli
        mov     ax, [0x46C]
        sti
        ret

; seconds_left: the timer started by start_timer.
; Out: AL = whole seconds left, 0 when time is up. Clobbers: AH, CX, DX.
seconds_left:
        call    read_ticks
        sub     ax, [timer_start]
        jns     .counted
        ; At midnight the tick count starts again from 0 instead of reaching 1800B0h, so a
        ; difference across it comes out B0h ticks short; no wait here is long enough to make
        ; a true difference look negative.
        add     ax, TicksLostAtMidnight
.counted:
        mov     cx, 10
        mul     cx
        mov     cx, TicksPerTenSeconds
        div     cx                      ; AX = seconds gone
        mov     cl, [timer_seconds]
        xor     ch, ch
        sub     cx, ax
        jnc     .left
        xor     cx, cx
.left:
        mov     al, cl
        ret

; wait_for_key: waits up to AL seconds for a key.
; Out: CF set when a key is waiting (it stays in the buffer).
; Clobbers: AX, CX, DX.
wait_for_key:
        call    start_timer
.poll:
        mov     ah, 0x11
        int     0x16
        jnz     .key
        call    seconds_left
        test    al, al
        jz      .none
        hlt
        jmp     short .poll
.key:
        stc
        ret
.none:
        clc
        ret

; show_opening_text: shows the opening text in its window until a key is pressed or a few
; seconds passed; nothing when there is no text.
; Clobbers: AX, BX, CX, DX, SI, DI.
show_opening_text:
        mov     bx, [config]
        cmp     byte [bx + OpeningTextAt], 0
        je      .out
        call    prepare_screen
        color   ah, ColorBackground
        mov     al, BackgroundCharacter
        xor     dx, dx
        mov     cx, (StatusRow << 8) | (ScreenColumns - 1)
        call    fill
        mov     dx, [bx + WindowAt]     ; left, top
        mov     cx, [bx + WindowAt + 2] ; right, bottom
        call    text_box
%rep TextIndent - 1                     ; blank columns inside the frame
        inc     dl
%endrep
        mov     bp, dx                  ; the first line's start
        lea     si, [bx + OpeningTextAt]
        mov     bx, TextMaximum
.char:
        lodsb
        test    al, al
        jz      .shown
        cmp     al, 13
        je      .next
        cmp     al, 10
        jne     .put
        add     bp, 0x0100              ; next row, first column
        mov     dx, bp
        jmp     short .next
.put:
        cmp     dl, cl                  ; clip at the frame
        jae     .next
        cmp     dh, ch
        ja      .next
        color   ah, ColorText
        call    put_cell
        inc     dl
.next:
        dec     bx
        jnz     .char
.shown:
        mov     al, OpeningTextSeconds
        call    wait_for_key
        jnc     .out
        mov     ah, 0x10                ; the key only ends the text
        int     0x16
.out:
        ret

; check_password: asks for the password of bootimage [image] when it has one.
; Out: CF clear when it may boot; CF set when the password was wrong (said on screen) or
;      the user gave up with Esc.
; Clobbers: AX, BX, CX, DX, SI, DI, BP.
check_password:
        mov     al, [image]
        mov     cl, 5
        shl     al, cl
        xor     ah, ah
        mov     bx, [config]
        add     bx, ax
        add     bx, PasswordsAt
        cmp     byte [bx], 0
        jne     .ask
        clc
        ret
.ask:
        push    bx
        call    prepare_screen
        mov     dx, (PasswordTop << 8) | PasswordLeft
        mov     cx, (PasswordBottom << 8) | PasswordRight
        color   ah, ColorPassword
        call    box
        mov     dl, PasswordHeaderColumn
        color   ah, ColorPasswordHeader
        mov     si, msg_password
        call    put_text
        mov     dx, (PasswordPromptRow << 8) | PasswordPromptColumn
        color   ah, ColorPassword
        mov     si, msg_enter_password
        call    put_text
        xor     bp, bp                  ; characters typed
.field:
        mov     dx, (PasswordFieldRow << 8) | PasswordFieldColumn
        mov     cx, (PasswordFieldRow << 8) | (PasswordFieldColumn + PasswordSize + 1)
        color   ah, ColorPasswordInput
        mov     al, ' '
        call    fill
        inc     dl
        mov     cx, bp
        jcxz    .read
        mov     al, PasswordCharacter
.star:
        call    put_cell
        inc     dl
        loop    .star
.read:
        mov     ah, 0x10
        int     0x16
        cmp     al, CharEnter
        je      .compare
        cmp     al, CharEscape
        je      .cancel
        cmp     al, CharBackspace
        jne     .char
        test    bp, bp
        jz      .read
        dec     bp
        jmp     short .field
.char:
        cmp     al, ' '
        jb      .read
        cmp     bp, PasswordSize
        jae     .read
        cmp     al, 'a'                 ; passwords are kept in upper case
        jb      .store
        cmp     al, 'z'
        ja      .store
        sub     al, 'a' - 'A'
.store:
        mov     [ds:typed + bp], al
        inc     bp
        jmp     short .field
.compare:
        pop     bx
        mov     byte [ds:typed + bp], 0
        mov     si, typed
        mov     cx, bp
        inc     cx                      ; the terminating zero must match as well
        mov     di, bx
        repe    cmpsb
        jne     .wrong
        clc
        ret
.wrong:
        mov     si, msg_wrong_password
        call    message_box
        stc
        ret
.cancel:
        pop     bx
        stc
        ret

; message_box: shows a message in a box and waits for a key.
; In:  SI -> the message.
; Clobbers: AX, BX, CX, DX, SI, DI.
message_box:
        push    si
        call    prepare_screen
        mov     dx, (MessageTop << 8) | MessageLeft
        mov     cx, (MessageBottom << 8) | MessageRight
        call    text_box
        pop     si
        mov     dx, (MessageRow << 8) | MessageColumn
        call    put_text
        mov     dx, (AnyKeyRow << 8) | MessageColumn
        mov     si, msg_any_key
        call    put_text
        mov     ah, 0x10
        int     0x16
        ret

; ---------------------------------------------------------------------------------------
; Screen: 80 x 25 text cells written straight into video memory.

; cell_address: In: DL = column, DH = row. Out: DI = offset of the cell. Clobbers: nothing else.
cell_address:
        push    ax
        mov     al, ScreenColumns
        mul     dh
        add     al, dl
        adc     ah, 0
        shl     ax, 1
        mov     di, ax
        pop     ax
        ret

; fill: fills a rectangle with one character.
; In:  DL, DH = left column, top row; CL, CH = right column, bottom row (inclusive);
;      AL = character, AH = attribute.
; Clobbers: DI.
fill:
        push    es
        push    dx
        push    cx
        push    bx
        mov     bx, VideoSegment
        mov     es, bx
        mov     bx, cx
.row:
        cmp     dh, bh
        ja      .done
        call    cell_address
        mov     cl, bl
        sub     cl, dl
        inc     cl
        xor     ch, ch
        rep     stosw
        inc     dh
        jmp     short .row
.done:
        pop     bx
        pop     cx
        pop     dx
        pop     es
        ret

; put_cell: In: DL, DH = column, row; AL = character, AH = attribute. Clobbers: DI.
put_cell:
        push    cx
        mov     cx, dx
        call    fill
        pop     cx
        ret

; text_box: a frame in the text-border colour around an area filled in the text colour.
; In:  DL, DH = left, top; CL, CH = right, bottom.
; Out: DL, DH, CL, CH = the area inside the frame; AH = the text colour.
; Clobbers: AL, DI.
text_box:
        color   ah, ColorTextBorder
        call    box
        inc     dh
        inc     dl
        dec     cl
        dec     ch
        color   ah, ColorText
        mov     al, ' '
        jmp     fill

; box: a rectangle filled with spaces inside a double frame.
; In:  DL, DH = left, top; CL, CH = right, bottom; AH = attribute.
; Clobbers: AL, DI.
box:
        mov     al, ' '
        call    fill
        push    dx
        push    cx
        mov     al, FrameHorizontal
        inc     dl
        dec     cl
        push    cx
        mov     ch, dh
        call    fill
        pop     cx
        mov     dh, ch
        call    fill
        pop     cx
        pop     dx
        push    dx
        push    cx
        mov     al, FrameVertical
        inc     dh
        dec     ch
        push    cx
        mov     cl, dl
        call    fill
        pop     cx
        mov     dl, cl
        call    fill
        pop     cx
        pop     dx
        mov     al, FrameTopLeft
        call    put_cell
        push    dx
        mov     dl, cl
        mov     al, FrameTopRight
        call    put_cell
        mov     dh, ch
        mov     al, FrameBottomRight
        call    put_cell
        pop     dx
        push    dx
        mov     dh, ch
        mov     al, FrameBottomLeft
        call    put_cell
        pop     dx
        ret

; put_text: writes a zero-terminated text.
; In:  DS:SI -> text, DL, DH = column, row, AH = attribute.
; Out: DL = the column after the text, SI past the zero.
; Clobbers: AL, DI.
put_text:
        lodsb
        test    al, al
        jz      .done
        call    put_cell
        inc     dl
        jmp     short put_text
.done:
        ret

; put_chars: writes CX characters (CX > 0). In/Out: as put_text. Clobbers: AL, CX, DI.
put_chars:
        lodsb
        call    put_cell
        inc     dl
        loop    put_chars
        ret

; put_number: writes AL in decimal. In: DL, DH, AH as put_text. Out: DL advanced.
; Clobbers: AX, BX, CX, DI.
put_number:
        mov     bh, ah
        xor     ah, ah
        mov     bl, 10
        xor     cx, cx
.split:
        div     bl
        push    ax                      ; AH = digit
        inc     cx
        xor     ah, ah
        test    al, al
        jnz     .split
.digit:
        pop     ax
        mov     al, ah
        add     al, '0'
        mov     ah, bh
        call    put_cell
        inc     dl
        loop    .digit
        mov     ah, bh
        ret

%include "bios_disk.inc"
%include "key_names.inc"

; ---------------------------------------------------------------------------------------
; Data

; Sector addresses as read_sectors takes them: CHS at bytes 1..3, linear at bytes 8..11.
sector0_address:
        db      0, 0, 1, 0, 0, 0, 0, 0
        dd      0
sector2_address:
        db      0, 0, BootimageSector + 1, 0, 0, 0, 0, 0
        dd      BootimageSector
floppy_address:
        db      0, 0, 1, 0, 0, 0, 0, 0
        dd      0

; The boot manager's own key codes and what the BIOS reports for these keys.
own_codes:
        dw      0x0600, 0x9300          ; Ctrl-Del
        dw      0x0400, 0x9200          ; Ctrl-Ins
        dw      0x0700, 0x5300          ; Shift-Del
        dw      0x0500, 0x5200          ; Shift-Ins
        dw      0x0200, 0x3920          ; Alt-Space
        dw      0

msg_invalid:        db "Invalid partition table!", 0
msg_load:           db "Error while loading operating system!", 0
msg_none:           db "No operating system!", 0
msg_changed:        db "The MBR has been changed by another program!", 0
msg_write:          db "Error while writing the partition table!", 0
msg_no_device:      db "This bootimage has no boot device!", 0
msg_no_floppy:      db "Booting from floppy is not allowed!", 0
msg_no_images:      db "There is no bootimage to boot!", 0
msg_wrong_password: db "Wrong password!", 0
msg_any_key:        db AnyKeyText, 0
msg_header:         db MenuHeaderText, 0
msg_status:         db StatusText, 0
msg_hot_keys:       db ShowAllText, 0
msg_autoboot:       db AutobootText, 0
msg_seconds:        db SecondsText, 0
msg_password:       db PasswordHeaderText, 0
msg_enter_password: db PasswordPromptText, 0

boot_drive:     db 0
disk_count:     db 0
installed:      db 0                    ; bit n: the boot manager is on hard disk 80h + n
config:         dw 0                    ; area of the boot drive, whose configuration counts
boot_area:      dw 0
countdown:      db AutobootNone         ; seconds of automatic boot, AutobootNone when off
timer_seconds:  db 0
timer_start:    dw 0                    ; tick count when the timer started
default_image:  db 0
show_all:       db 0
screen_ready:   db 0                    ; the text mode is set
image:          db 0
selected:       db 0
item_count:     db 0
colors:         times ColorAttributeCount db 0
items:          times BootimageRecords db 0
new_table:      times MbrEntries * PartitionEntrySize db 0
typed:          times PasswordSize + 1 db 0

%if ($ - $$) > (MainCodeSectors - 1) * SectorSize
%error "main code exceeds nine sectors"
%endif
