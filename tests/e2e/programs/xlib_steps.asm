; One screen change per key (released, then pressed), for counting what the
; Xlib mode draws: a clear white screen first, then
;   1. POKE 16384,255          2. the same again
;   3. attribute 0 := red paper, white ink   4. the same again
;   5. BORDER 2                6. BORDER 6 and at once BORDER 3
        org 32768
start:  ld hl, 16384
clear:  ld (hl), 0
        inc hl
        ld a, h
        cp 0x58
        jr nz, clear
white:  ld (hl), 0x38
        inc hl
        ld a, h
        cp 0x5B
        jr nz, white
        ld a, 7
        out (254), a

        call key
        ld a, 255
        ld (16384), a
        call key
        ld a, 255
        ld (16384), a
        call key
        ld a, 0x17
        ld (22528), a
        call key
        ld a, 0x17
        ld (22528), a
        call key
        ld a, 2
        out (254), a
        call key
        ld a, 6
        out (254), a
        ld a, 3
        out (254), a
idle:   ei
        halt
        jr idle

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
