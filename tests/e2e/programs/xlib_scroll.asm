; Scrolls a striped picture one pixel to the right every frame: the whole
; bitmap is rewritten after each interrupt (PUSH fills, about 37,000
; T-states), two pixels of every byte changing. For measuring what each
; display mode costs while the whole screen moves.
        org 32768
start:  ld a, 0x0F
        ld (pattern), a
frame:  ei
        halt
        di
        ld (saved_sp), sp
        ld a, (pattern)
        rrca
        ld (pattern), a
        ld h, a
        ld l, a
        ld sp, 0x5800           ; the bitmap, filled downwards
        ld b, 192
fill:   push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        push hl
        djnz fill
        ld sp, (saved_sp)
        jr frame
saved_sp: defw 0
pattern:  defb 0
        end start
