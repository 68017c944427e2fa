; The instruction mix of the Z80 core benchmark: a loop of the kind games
; and the ROM spend their time in. Loads, 8-bit and 16-bit arithmetic,
; indexed reads and writes, bit operations, a call, conditional jumps and
; a block copy. It never ends; the benchmark runs it for a T-state budget.

        org 8000h
        ld sp,0FF00h
loop:
        ld hl,table
        ld de,copy
        ld bc,64
        ldir
        ld ix,table
        ld iy,copy
        ld b,32
inner:
        ld a,(ix+0)
        add a,(iy+1)
        ld (ix+2),a
        xor c
        and 0F0h
        or d
        ld c,a
        inc ix
        inc iy
        push bc
        call mix
        pop bc
        djnz inner
        ld hl,1234h
        ld de,5678h
        add hl,de
        sbc hl,bc
        ex de,hl
        ld hl,copy
        inc (hl)
        rlc (hl)
        bit 3,(hl)
        jr z,skip
        srl b
skip:
        ld a,(hl)
        cp 10h
        jp nc,loop
        jp loop

mix:
        ld a,e
        add a,l
        ld l,a
        adc a,h
        sub l
        ld h,a
        rrca
        ret

table:  db 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3
        db 2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5
        ds 64
copy:   ds 96
