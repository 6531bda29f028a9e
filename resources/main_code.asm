; Boot manager main code (placeholder until the real code lands).
bits 16
%include "layout.inc"
start:
    cli
    hlt
    jmp start
