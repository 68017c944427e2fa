; Rotations, shifts and bit operations: RLCA, RRCA, RLA, RRA on every A and
; carry; every CB opcode (RLC, RRC, RL, RR, SLA, SRA, SLL, SRL, BIT, RES,
; SET on B..L, (HL), A) on every value; every DD CB and FD CB opcode on
; (IX+d) and (IY+d), with the forms that also copy the result into a
; register and all eight encodings of each BIT; RLD and RRD on every A and
; byte. CRCs over all registers, the memory operand and the flags (bits 5
; and 3 masked; for BIT, whose S and P/V Zilog leaves undefined, only Z, H,
; N and C).

        org 100h
        include "testdefs.inc"

        call crcinit
        PRINT "bitops\r\n"
        ld a,9
        ld (x_len),a
        ld a,0D7h
        ld (x_mask),a

        PRINT "rlca rrca rla rra: "
        xor a
        ld (opoff),a
        ld hl,acc_forms
        ld b,4
acc_next:
        push bc
        call setform
        call run_all
        pop bc
        djnz acc_next
        call crcline

; CB op, every op on every value; a line per quarter of the table.
        ld hl,cb_names
        ld (nameptr),hl
        ld a,0CBh
        ld (slot),a
        xor a
        ld (slot+2),a
        ld (slot+3),a
        ld c,0
cb_op:
        ld a,c
        and 3Fh
        jr nz,cb_go
        call prname
cb_go:
        ld a,c
        ld (slot+1),a
        call setmask
        ld a,c
        and 7
        cp 6
        ld a,T_PLAIN
        jr nz,cb_type
        ld hl,sbuf
        ld (x_hl),hl
        ld a,T_MEM
cb_type:
        ld (ftype),a
        ld e,0
cb_v:
        call onevalue
        inc e
        jr nz,cb_v
        inc c
        ld a,c
        and 3Fh
        call z,crcline
        ld a,c
        or a
        jr nz,cb_op

; DD CB d op and FD CB d op, every op on 64 values, d moving with op.
        ld a,15
        ld (x_len),a
        ld a,0DDh
        call indexed
        ld a,0FDh
        call indexed
        ld a,9
        ld (x_len),a

        PRINT "rld: "
        ld a,6Fh
        call digits
        PRINT "rrd: "
        ld a,67h
        call digits
        ret

; The CB table through DD CB d op or FD CB d op (prefix in A).
indexed:
        ld (slot),a
        ld a,0CBh
        ld (slot+1),a
        ld a,T_MEM
        ld (ftype),a
        ld hl,ix_names
        ld (nameptr),hl
        ld c,0
ix_op:
        ld a,c
        and 3Fh
        jr nz,ix_go
        ld a,(slot)
        cp 0DDh
        jr nz,ix_fd
        PRINT "dd"
        jr ix_name
ix_fd:  PRINT "fd"
ix_name:
        call prname
ix_go:
        ld a,c
        ld (slot+3),a
        xor 55h
        ld (slot+2),a           ; d
        ld e,a                  ; the register of the prefix = sbuf - d,
        add a,a                 ; the other one byte off
        sbc a,a
        ld d,a
        ld hl,sbuf
        or a
        sbc hl,de
        ld (x_ix),hl
        ld (x_iy),hl
        inc hl
        ld a,(slot)
        cp 0DDh
        jr z,ix_other
        ld (x_ix),hl
        jr ix_mask
ix_other:
        ld (x_iy),hl
ix_mask:
        call setmask
        ld a,c
        and 3
        ld e,a
ix_v:
        call onevalue
        ld a,e
        add a,4
        ld e,a
        cp 4
        jr nc,ix_v
        inc c
        ld a,c
        and 3Fh
        call z,crcline
        ld a,c
        or a
        jr nz,ix_op
        ret

; x_mask for CB op C: Z, H, N, C only for BIT.
setmask:
        ld a,c
        and 0C0h
        cp 40h
        ld a,0D7h
        jr nz,sm_set
        ld a,53h
sm_set: ld (x_mask),a
        ret

; One case of the op in slot on value E: F = E xor op (so the carry in
; varies), A = not E. Keeps BC, DE.
onevalue:
        ld a,e
        xor c
        ld (x_af),a
        ld a,e
        cpl
        ld (x_af+1),a
        push bc
        push de
        call setstate
        call exec
        pop de
        pop bc
        ret

; RLD (6Fh) or RRD (67h) on every A and every byte at HL: A, the byte, F.
digits:
        ld (dg_ins+1),a
        ld hl,sbuf
        ld d,0
dg_a:
        ld e,0
dg_m:
        ld (hl),e
        ld b,d
        ld a,d
        xor e
        ld c,a
        push bc
        pop af
dg_ins: rld
        push af
        pop bc
        ld a,b
        CRCA
        ld a,c
        and 0D7h
        CRCA
        ld a,(hl)
        CRCA
        inc e
        jr nz,dg_m
        inc d
        jr nz,dg_a
        jp crcline

cb_names:
        db "cb rot: $cb bit: $cb res: $cb set: $"
ix_names:
        db "cb rot: $cb bit: $cb res: $cb set: $"

acc_forms:
        db T_PLAIN, 07h, 0, 0, 0        ; RLCA
        db T_PLAIN, 0Fh, 0, 0, 0        ; RRCA
        db T_PLAIN, 17h, 0, 0, 0        ; RLA
        db T_PLAIN, 1Fh, 0, 0, 0        ; RRA

        include "testlib.inc"
