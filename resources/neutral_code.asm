; Neutral MBR code (placeholder until the real code lands).
bits 16
%include "layout.inc"
start:
    cli
    hlt
    jmp start
msg_invalid: db "Invalid partition table!", 0
msg_load:    db "Error while loading operating system!", 0
msg_none:    db "No operating system!", 0
