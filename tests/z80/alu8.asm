; 8-bit arithmetic and logic: ADD, ADC, SUB, SBC, AND, XOR, OR and CP on
; every A, every operand and both carries; the same operations in every
; addressing form (B..L, A, (HL), n, IXH/IXL/IYH/IYL, (IX+d), (IY+d)) on
; pseudo-random operands; INC and DEC in every form on every value; NEG in
; all eight encodings; CPL, SCF and CCF on every F.
; Each line is a CRC over the results and flags (bits 5 and 3 of F masked).

        org 100h
        include "testdefs.inc"

        call crcinit
        PRINT "alu8\r\n"

; Every A and every B. The input flags follow A xor B, so each pair meets one
; carry; ADC and SBC run a second pass with the carry of every pair inverted.
        ld hl,alu_names
        ld (nameptr),hl
        ld c,80h                ; ADD A,B; each operation is 8 opcodes on
all_op:
        ld a,c
        ld (all_ins),a
        call prname
        PRINT " all: "
        ld e,0
        ld d,0
        ld b,0
all_loop:
        ld a,b
        xor d
        xor e
        ld l,a
        ld h,d
        push hl
        pop af
all_ins:
        add a,b
        push af
        pop hl
        ld a,h
        CRCA
        ld a,l
        and 0D7h
        CRCA
        inc b
        jr nz,all_loop
        inc d
        jr nz,all_loop
        ld a,c
        and 0EFh
        cp 88h                  ; ADC or SBC
        jr nz,all_done
        inc e
        bit 1,e
        jr z,all_loop
all_done:
        call crcline
        ld a,c
        add a,8
        ld c,a
        cp 0C0h
        jr nz,all_op

; Every form of each operation on 256 pseudo-random A, operand and F.
        ld a,0D7h
        ld (x_mask),a
        ld a,15
        ld (x_len),a
        ld hl,alu_names
        ld (nameptr),hl
        xor a
form_op:
        ld (opoff),a
        call prname
        PRINT " forms: "
        ld hl,alu_forms
        ld b,alu_nforms
form_next:
        push bc
        call setform
        call run_samples
        pop bc
        djnz form_next
        call crcline
        ld a,(opoff)
        add a,8
        cp 40h
        jr nz,form_op

; INC and DEC: every form, every value, both carries.
        ld a,0
inc_op:
        ld (opoff),a
        or a
        jr nz,inc_dec
        PRINT "inc: "
        jr inc_go
inc_dec:
        PRINT "dec: "
inc_go:
        ld hl,inc_forms
        ld b,inc_nforms
inc_next:
        push bc
        call setform
        call run_all
        pop bc
        djnz inc_next
        call crcline
        ld a,(opoff)
        inc a
        cp 2
        jr nz,inc_op

; NEG in its eight encodings, every A, both carries.
        PRINT "neg: "
        xor a
        ld (opoff),a
        ld hl,neg_forms
        ld b,8
neg_next:
        push bc
        call setform
        call run_all
        pop bc
        djnz neg_next
        call crcline

; CPL, SCF, CCF: every F, and A walking with it.
        PRINT "cpl scf ccf: "
        ld hl,misc_forms
        ld b,3
misc_next:
        push bc
        call setform
        push hl
        ld d,0
misc_loop:
        ld e,d
        call setstate
        ld a,d
        ld (x_af),a
        rrca
        xor 5Ah
        ld (x_af+1),a
        push de
        call exec
        pop de
        inc d
        jr nz,misc_loop
        pop hl
        pop bc
        djnz misc_next
        call crcline
        ret

alu_names:
        db "add$adc$sub$sbc$and$xor$or$cp$"

; The forms of ADD; the other operations are 8, 16, ... 38h opcodes on.
alu_forms:
        db T_PLAIN, 80h, 0, 0, 0        ; B
        db T_PLAIN, 81h, 0, 0, 0        ; C
        db T_PLAIN, 82h, 0, 0, 0        ; D
        db T_PLAIN, 83h, 0, 0, 0        ; E
        db T_PLAIN, 84h, 0, 0, 0        ; H
        db T_PLAIN, 85h, 0, 0, 0        ; L
        db T_MEM,   86h, 0, 0, 0        ; (HL)
        db T_A,     87h, 0, 0, 0        ; A
        db T_IMM,   0C6h, 0, 0, 0       ; n
        db T_PLAIN, 0DDh, 84h, 0, 0     ; IXH
        db T_PLAIN, 0DDh, 85h, 0, 0     ; IXL
        db T_PLAIN, 0FDh, 84h, 0, 0     ; IYH
        db T_PLAIN, 0FDh, 85h, 0, 0     ; IYL
        db T_MEM,   0DDh, 86h, 5, 0     ; (IX+5)
        db T_MEM,   0DDh, 86h, 80h, 0   ; (IX-128)
        db T_MEM,   0FDh, 86h, 7Fh, 0   ; (IY+127)
        db T_MEM,   0FDh, 86h, 0FFh, 0  ; (IY-1)
alu_nforms equ ($ - alu_forms) / 5

; The forms of INC; DEC is the next opcode.
inc_forms:
        db T_PLAIN, 04h, 0, 0, 0        ; B
        db T_PLAIN, 0Ch, 0, 0, 0        ; C
        db T_PLAIN, 14h, 0, 0, 0        ; D
        db T_PLAIN, 1Ch, 0, 0, 0        ; E
        db T_PLAIN, 24h, 0, 0, 0        ; H
        db T_PLAIN, 2Ch, 0, 0, 0        ; L
        db T_MEM,   34h, 0, 0, 0        ; (HL)
        db T_A,     3Ch, 0, 0, 0        ; A
        db T_PLAIN, 0DDh, 24h, 0, 0     ; IXH
        db T_PLAIN, 0DDh, 2Ch, 0, 0     ; IXL
        db T_PLAIN, 0FDh, 24h, 0, 0     ; IYH
        db T_PLAIN, 0FDh, 2Ch, 0, 0     ; IYL
        db T_MEM,   0DDh, 34h, 10h, 0   ; (IX+16)
        db T_MEM,   0FDh, 34h, 0F0h, 0  ; (IY-16)
inc_nforms equ ($ - inc_forms) / 5

neg_forms:
        db T_A, 0EDh, 44h, 0, 0
        db T_A, 0EDh, 4Ch, 0, 0
        db T_A, 0EDh, 54h, 0, 0
        db T_A, 0EDh, 5Ch, 0, 0
        db T_A, 0EDh, 64h, 0, 0
        db T_A, 0EDh, 6Ch, 0, 0
        db T_A, 0EDh, 74h, 0, 0
        db T_A, 0EDh, 7Ch, 0, 0

misc_forms:
        db T_PLAIN, 2Fh, 0, 0, 0        ; CPL
        db T_PLAIN, 37h, 0, 0, 0        ; SCF
        db T_PLAIN, 3Fh, 0, 0, 0        ; CCF

        include "testlib.inc"
