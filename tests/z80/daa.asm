; DAA on every A with every F (so every combination of N, H and C, with the
; other flags varying too): a CRC over A and F (bits 5 and 3 masked).
; Then decimal arithmetic: every pair of two-digit BCD numbers added (ADD,
; DAA) and subtracted (SUB, DAA): a CRC over A and the carry of each, which
; must be the decimal sum or difference modulo 100 and its carry or borrow.

        org 100h
        include "testdefs.inc"

        call crcinit
        PRINT "daa\r\n"

        PRINT "daa all: "
        ld d,0
        ld e,0
all_loop:
        ld h,d
        ld l,e
        push hl
        pop af
        daa
        push af
        pop hl
        ld a,h
        CRCA
        ld a,l
        and 0D7h
        CRCA
        inc e
        jr nz,all_loop
        inc d
        jr nz,all_loop
        call crcline

; The 100 BCD numbers 00..99 in order, made digit by digit.
        ld hl,bcd
        ld b,0
mk_tens:
        ld c,0
mk_units:
        ld a,b
        add a,a
        add a,a
        add a,a
        add a,a
        or c
        ld (hl),a
        inc hl
        inc c
        ld a,c
        cp 10
        jr nz,mk_units
        inc b
        ld a,b
        cp 10
        jr nz,mk_tens

        PRINT "bcd add: "
        ld a,80h                ; ADD A,B
        call bcd_pairs
        PRINT "bcd sub: "
        ld a,90h                ; SUB B
        call bcd_pairs
        ret

; Every x, y of 00..99: A = x, the operation (opcode in A) with B = y, DAA;
; folds A and the carry.
bcd_pairs:
        ld (bp_op),a
        ld hl,bcd
        ld d,100
bp_x:
        ld ix,bcd
        ld e,100
bp_y:
        ld b,(ix+0)
        ld a,(hl)
bp_op:  add a,b
        daa
        ld c,a
        rla                     ; the carry to bit 0, kept over the CRC below
        and 1
        push af
        ld a,c
        CRCA
        pop af
        CRCA
        inc ix
        dec e
        jr nz,bp_y
        inc hl
        dec d
        jr nz,bp_x
        call crcline
        ret

        include "testlib.inc"

bcd     equ free
