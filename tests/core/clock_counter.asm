; Counts loop passes in a 32-bit number at 30000 with interrupts off. Every
; pass takes 56 T-states except the one in 65536 that carries (48 more), so
; the count gained over a stretch of frames measures its T-states.
        org 32768
        di
        ld hl,0
        ld (30000),hl
        ld (30002),hl
loop:   ld hl,(30000)   ; 16
        inc hl          ;  6
        ld (30000),hl   ; 16
        ld a,h          ;  4
        or l            ;  4
        jp nz,loop      ; 10
        ld hl,(30002)
        inc hl
        ld (30002),hl
        jp loop
