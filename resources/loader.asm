; Boot manager loader in the MBR (placeholder until the real code lands).
bits 16
%include "layout.inc"
    jmp short start
    nop
    db MarkerFirst, MarkerSecond
    db CurrentLoaderVersion
flags:    db 0
checksum: dw 0
start:
    cli
    hlt
    jmp start
%if ($ - $$) > MbrCodeSize
%error "loader exceeds the MBR code area"
%endif
