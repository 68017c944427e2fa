; 16-bit arithmetic: ADD HL,rr, ADC HL,rr, SBC HL,rr, ADD IX,rr, ADD IY,rr,
; INC rr and DEC rr for every register pair, on every pair of 16 edge values
; (carries out of bits 11 and 15, overflow, zero) with both carries, and on
; 256 pseudo-random operands and flags. The first operand is HL, IX and IY,
; the second BC, DE and SP. CRCs over all registers and F (bits 5 and 3
; masked for the additions; INC and DEC rr must keep F whole).

        org 100h
        include "testdefs.inc"

        call crcinit
        PRINT "alu16\r\n"
        ld a,15
        ld (x_len),a
        xor a
        ld (opoff),a
        ld hl,groups
        ld (nameptr),hl
        ld hl,forms
        ld b,7
group:
        push bc
        call prname
        ld a,b
        cp 3                    ; the last two groups: INC rr, DEC rr
        ld a,0D7h
        jr nc,gr_mask
        ld a,0FFh
gr_mask:
        ld (x_mask),a
        ld b,(hl)               ; forms in the group
        inc hl
gr_form:
        push bc
        call setform
        call run16
        pop bc
        djnz gr_form
        call crcline
        pop bc
        djnz group
        ret

; Every pair of edge values with both carries, then 256 random cases, for
; the form in slot.
run16:
        push hl
        xor a
        ld (cy),a
r16_c:
        ld hl,edges
        ld (pi),hl
r16_i:
        ld hl,edges
        ld (pj),hl
r16_j:
        ld hl,(pi)
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld hl,(pj)
        ld c,(hl)
        inc hl
        ld b,(hl)
        ld a,c
        and 0FEh
        ld hl,cy
        or (hl)
        ld (x_af),a
        ld a,b
        ld (x_af+1),a
        call set16
        call exec
        ld hl,(pj)
        inc hl
        inc hl
        ld (pj),hl
        ld de,edges_end
        or a
        sbc hl,de
        jr nz,r16_j
        ld hl,(pi)
        inc hl
        inc hl
        ld (pi),hl
        ld de,edges_end
        or a
        sbc hl,de
        jr nz,r16_i
        ld a,(cy)
        inc a
        ld (cy),a
        cp 2
        jr nz,r16_c
        ld b,0
r16_r:
        push bc
        call random
        ld (x_af),hl
        call random
        ex de,hl
        call random
        ld b,h
        ld c,l
        call set16
        call exec
        pop bc
        djnz r16_r
        pop hl
        ret

; HL = IX = IY = DE, BC = DE = SP = BC.
set16:
        ld (x_hl),de
        ld (x_ix),de
        ld (x_iy),de
        ld (x_bc),bc
        ld (x_de),bc
        ld (x_sp),bc
        ld a,c
        ld (x_m),a
        ret

cy:     db 0
pi:     dw 0
pj:     dw 0

edges:  dw 0000h, 0001h, 0002h, 007Fh, 0080h, 00FFh, 0100h, 0FFFh
        dw 1000h, 5555h, 7FFEh, 7FFFh, 8000h, 8001h, 0FFFEh, 0FFFFh
edges_end:

groups: db "add hl: $adc hl: $sbc hl: $add ix: $add iy: $inc rr: $dec rr: $"

; Each group: the number of forms, then the forms.
forms:
        db 4
        db T_PLAIN, 09h, 0, 0, 0        ; ADD HL,BC
        db T_PLAIN, 19h, 0, 0, 0        ; ADD HL,DE
        db T_PLAIN, 29h, 0, 0, 0        ; ADD HL,HL
        db T_PLAIN, 39h, 0, 0, 0        ; ADD HL,SP
        db 4
        db T_PLAIN, 0EDh, 4Ah, 0, 0     ; ADC HL,BC
        db T_PLAIN, 0EDh, 5Ah, 0, 0
        db T_PLAIN, 0EDh, 6Ah, 0, 0
        db T_PLAIN, 0EDh, 7Ah, 0, 0
        db 4
        db T_PLAIN, 0EDh, 42h, 0, 0     ; SBC HL,BC
        db T_PLAIN, 0EDh, 52h, 0, 0
        db T_PLAIN, 0EDh, 62h, 0, 0
        db T_PLAIN, 0EDh, 72h, 0, 0
        db 4
        db T_PLAIN, 0DDh, 09h, 0, 0     ; ADD IX,BC
        db T_PLAIN, 0DDh, 19h, 0, 0
        db T_PLAIN, 0DDh, 29h, 0, 0     ; ADD IX,IX
        db T_PLAIN, 0DDh, 39h, 0, 0
        db 4
        db T_PLAIN, 0FDh, 09h, 0, 0     ; ADD IY,BC
        db T_PLAIN, 0FDh, 19h, 0, 0
        db T_PLAIN, 0FDh, 29h, 0, 0     ; ADD IY,IY
        db T_PLAIN, 0FDh, 39h, 0, 0
        db 6
        db T_PLAIN, 03h, 0, 0, 0        ; INC BC
        db T_PLAIN, 13h, 0, 0, 0
        db T_PLAIN, 23h, 0, 0, 0
        db T_PLAIN, 33h, 0, 0, 0        ; INC SP
        db T_PLAIN, 0DDh, 23h, 0, 0     ; INC IX
        db T_PLAIN, 0FDh, 23h, 0, 0     ; INC IY
        db 6
        db T_PLAIN, 0Bh, 0, 0, 0        ; DEC BC
        db T_PLAIN, 1Bh, 0, 0, 0
        db T_PLAIN, 2Bh, 0, 0, 0
        db T_PLAIN, 3Bh, 0, 0, 0        ; DEC SP
        db T_PLAIN, 0DDh, 2Bh, 0, 0     ; DEC IX
        db T_PLAIN, 0FDh, 2Bh, 0, 0     ; DEC IY

        include "testlib.inc"
