; Two scenes for comparing the Xlib mode's picture with the shared-memory
; mode's, on the 128K. Each waits for a key (released, then pressed):
;   1. bank 5: a bitmap pattern and every attribute value (ink, paper,
;      BRIGHT and FLASH), border cyan, written while the picture shows;
;   2. bank 7 gets another pattern while hidden; then the border goes
;      yellow and at once red (two changes well within 50 ms) and the
;      shadow screen is shown.
        org 32768
start:  call key
        ld hl, 16384            ; bitmap byte = low XOR high address byte
fill_a: ld a, l
        xor h
        ld (hl), a
        inc hl
        ld a, h
        cp 0x58
        jr nz, fill_a
attr_a: ld (hl), l              ; attribute = low address byte: 0-255 three times
        inc hl
        ld a, h
        cp 0x5B
        jr nz, attr_a
        ld a, 5
        out (254), a

        call key
        ld bc, 0x7FFD
        ld a, 0x17              ; bank 7 at 0xC000, BASIC ROM, bank 5 shown
        out (c), a
        ld hl, 0xC000
fill_b: ld a, l                 ; bitmap byte = low + 3 x high address byte
        add a, h
        add a, h
        add a, h
        ld (hl), a
        inc hl
        ld a, h
        cp 0xD8
        jr nz, fill_b
attr_b: ld a, l
        cpl
        ld (hl), a              ; attribute = 255 - low address byte
        inc hl
        ld a, h
        cp 0xDB
        jr nz, attr_b
        ld a, 6
        out (254), a
        ld a, 2
        out (254), a
        ld bc, 0x7FFD
        ld a, 0x1F              ; and bank 7 shown
        out (c), a
idle:   ei
        halt
        jr idle

; Waits until no key is held, then until one is.
key:    ei
        halt
        xor a
        in a, (254)
        cpl
        and 31
        jr nz, key
press:  ei
        halt
        xor a
        in a, (254)
        cpl
        and 31
        jr z, press
        ret
        end start
