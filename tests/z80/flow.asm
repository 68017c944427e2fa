; Jumps, calls, returns, the stack, exchanges and loads: JR, JP, CALL and RET
; on every condition with every F, DJNZ, JP (HL)/(IX)/(IY), RST; PUSH and
; POP of every pair, EX DE,HL, EX AF,AF', EXX, EX (SP),HL/IX/IY, LD SP,HL/
; IX/IY; LD r,r' in all unprefixed, DD and FD encodings, LD r,n, the 8- and
; 16-bit loads through (BC), (DE), (nn), LD rr,nn, LD I,A and LD A,I.
; 256 cases of each from pseudo-random registers (every F for the
; conditions); a CRC over all registers, the byte at sbuf and SP. None of
; these changes flags but LD A,I, so F is compared whole (for LD A,I but
; bits 5 and 3).
;
; A branch skips one EX DE,HL or runs it; a call pushes onto sbuf, whose
; low byte is folded; a return or EX (SP) finds slot + 4, the end of the
; instruction slot, on the stack.

        org 100h
        include "testdefs.inc"

F_RND   equ 0           ; random registers, SP = sbuf + 2
F_MEM   equ 1           ; BC = DE = HL = sbuf, IX = IY = sbuf - d (d of slot+2)
F_JP    equ 2           ; HL = IX = IY = slot + 4
F_IMM1  equ 3           ; slot+1 random
F_IMM2  equ 4           ; slot+1, slot+2 random
F_IMMX1 equ 5           ; slot+2 random
F_IMMX2 equ 6           ; slot+2, slot+3 random
F_MEMX  equ 7           ; F_MEM and slot+3 random

        call crcinit
        PRINT "flow\r\n"
        ex af,af'               ; a known AF' for EX AF,AF'
        ld hl,0
        push hl
        pop af
        ex af,af'
        ld a,15
        ld (x_len),a
        ld hl,slot + 4          ; RST 08h..38h land at the slot's end
        ld de,8
        ld b,7
        ld ix,8
rst_vec:
        ld (ix+0),0C3h
        ld (ix+1),l
        ld (ix+2),h
        add ix,de
        djnz rst_vec

        ld hl,names
        ld (nameptr),hl
        ld hl,forms
group:
        ld a,(hl)
        or a
        ret z
        ld b,a
        inc hl
        ld a,(hl)
        ld (x_mask),a
        inc hl
        call prname
gr_form:
        push bc
        call run_form
        pop bc
        djnz gr_form
        call crcline
        jr group

; Runs the form at HL (type, 4 bytes) on 256 cases; HL moves past it.
run_form:
        ld a,(hl)
        ld (ftype),a
        inc hl
        ld de,template
        ld bc,4
        ldir
        push hl
        ld c,0
rf_case:
        push bc
        ld hl,template
        ld de,slot
        ld bc,4
        ldir
        pop bc
        push bc
        call state
        ld a,c
        ld (x_af),a             ; every F once
        call exec
        pop bc
        inc c
        jr nz,rf_case
        pop hl
        ret

; A random state, adjusted for ftype.
state:
        call random
        ld a,h
        ld (x_af+1),a
        ld a,l
        ld (x_m),a
        call random
        ld (x_bc),hl
        call random
        ld (x_de),hl
        call random
        ld (x_hl),hl
        call random
        ld (x_ix),hl
        call random
        ld (x_iy),hl
        ld hl,sbuf + 2
        ld (x_sp),hl
        ld de,slot + 4
        ld (hl),e
        inc hl
        ld (hl),d
        ld a,(ftype)
        cp F_MEM
        jr z,st_mem
        cp F_MEMX
        jr z,st_memx
        cp F_JP
        jr z,st_jp
        cp F_IMM1
        jr z,st_imm1
        cp F_IMM2
        jr z,st_imm2
        cp F_IMMX1
        jr z,st_immx1
        cp F_IMMX2
        jr z,st_immx2
        ret
st_jp:
        ld (x_hl),de
        ld (x_ix),de
        ld (x_iy),de
        ret
st_imm2:
        call random
        ld a,h
        ld (slot+2),a
st_imm1:
        call random
        ld a,l
        ld (slot+1),a
        ret
st_immx2:
        call random
        ld a,h
        ld (slot+3),a
st_immx1:
        call random
        ld a,l
        ld (slot+2),a
        ret
st_memx:
        call random
        ld a,l
        ld (slot+3),a
st_mem:
        ld hl,sbuf
        ld (x_bc),hl
        ld (x_de),hl
        ld (x_hl),hl
        ld a,(slot+2)           ; IX = IY = sbuf - d
        ld e,a
        add a,a
        sbc a,a
        ld d,a
        or a
        sbc hl,de
        ld (x_ix),hl
        ld (x_iy),hl
        ret

template: ds 4

EDX     equ 0EBh                ; EX DE,HL, the byte a branch skips
ENDS    equ slot + 4

names:
        db "jr: $jp: $call: $ret: $djnz jp(hl) rst: $stack: $exchange: $"
        db "ld r,r': $ld dd r,r': $ld fd r,r': $ld n: $ld mem: $ld i: $"

; Groups: a count and the mask for F, then the forms; 0 ends.
forms:
        db 5, 0FFh
        db F_RND, 18h, 1, EDX, 0        ; JR
        db F_RND, 20h, 1, EDX, 0        ; JR NZ
        db F_RND, 28h, 1, EDX, 0        ; JR Z
        db F_RND, 30h, 1, EDX, 0        ; JR NC
        db F_RND, 38h, 1, EDX, 0        ; JR C
        db 9, 0FFh
        db F_RND, 0C3h, low ENDS, high ENDS, EDX
        db F_RND, 0C2h, low ENDS, high ENDS, EDX
        db F_RND, 0CAh, low ENDS, high ENDS, EDX
        db F_RND, 0D2h, low ENDS, high ENDS, EDX
        db F_RND, 0DAh, low ENDS, high ENDS, EDX
        db F_RND, 0E2h, low ENDS, high ENDS, EDX
        db F_RND, 0EAh, low ENDS, high ENDS, EDX
        db F_RND, 0F2h, low ENDS, high ENDS, EDX
        db F_RND, 0FAh, low ENDS, high ENDS, EDX
        db 9, 0FFh
        db F_RND, 0CDh, low ENDS, high ENDS, EDX
        db F_RND, 0C4h, low ENDS, high ENDS, EDX
        db F_RND, 0CCh, low ENDS, high ENDS, EDX
        db F_RND, 0D4h, low ENDS, high ENDS, EDX
        db F_RND, 0DCh, low ENDS, high ENDS, EDX
        db F_RND, 0E4h, low ENDS, high ENDS, EDX
        db F_RND, 0ECh, low ENDS, high ENDS, EDX
        db F_RND, 0F4h, low ENDS, high ENDS, EDX
        db F_RND, 0FCh, low ENDS, high ENDS, EDX
        db 9, 0FFh
        db F_RND, 0C9h, EDX, 0, 0       ; RET
        db F_RND, 0C0h, EDX, 0, 0
        db F_RND, 0C8h, EDX, 0, 0
        db F_RND, 0D0h, EDX, 0, 0
        db F_RND, 0D8h, EDX, 0, 0
        db F_RND, 0E0h, EDX, 0, 0
        db F_RND, 0E8h, EDX, 0, 0
        db F_RND, 0F0h, EDX, 0, 0
        db F_RND, 0F8h, EDX, 0, 0
        db 11, 0FFh
        db F_RND, 10h, 1, EDX, 0        ; DJNZ
        db F_JP, 0E9h, EDX, 0, 0        ; JP (HL)
        db F_JP, 0DDh, 0E9h, EDX, 0     ; JP (IX)
        db F_JP, 0FDh, 0E9h, EDX, 0     ; JP (IY)
        db F_RND, 0CFh, EDX, 0, 0       ; RST 08h
        db F_RND, 0D7h, EDX, 0, 0
        db F_RND, 0DFh, EDX, 0, 0
        db F_RND, 0E7h, EDX, 0, 0
        db F_RND, 0EFh, EDX, 0, 0
        db F_RND, 0F7h, EDX, 0, 0
        db F_RND, 0FFh, EDX, 0, 0       ; RST 38h
        db 12, 0FFh
        db F_RND, 0C5h, 0D1h, 0, 0      ; PUSH BC, POP DE
        db F_RND, 0D5h, 0E1h, 0, 0      ; PUSH DE, POP HL
        db F_RND, 0E5h, 0C1h, 0, 0      ; PUSH HL, POP BC
        db F_RND, 0F5h, 0E1h, 0, 0      ; PUSH AF, POP HL
        db F_RND, 0C5h, 0F1h, 0, 0      ; PUSH BC, POP AF
        db F_RND, 0F1h, 0, 0, 0         ; POP AF: slot + 4 into A and F
        db F_RND, 0DDh, 0E5h, 0FDh, 0E1h ; PUSH IX, POP IY
        db F_RND, 0FDh, 0E5h, 0DDh, 0E1h ; PUSH IY, POP IX
        db F_RND, 0DDh, 0E1h, 0, 0      ; POP IX
        db F_RND, 0F9h, 0, 0, 0         ; LD SP,HL
        db F_RND, 0DDh, 0F9h, 0, 0      ; LD SP,IX
        db F_RND, 0FDh, 0F9h, 0, 0      ; LD SP,IY
        db 7, 0FFh
        db F_RND, 0EBh, 0, 0, 0         ; EX DE,HL
        db F_RND, 08h, 0, 0, 0          ; EX AF,AF' (the last case's AF back)
        db F_RND, 0D9h, 0C5h, 0D9h, 0C1h ; EXX, PUSH BC, EXX, POP BC
        db F_RND, 0D9h, 0D5h, 0D9h, 0E1h ; EXX, PUSH DE, EXX, POP HL: the CRC
        db F_RND, 0E3h, 0, 0, 0         ; EX (SP),HL
        db F_RND, 0DDh, 0E3h, 0, 0      ; EX (SP),IX
        db F_RND, 0FDh, 0E3h, 0, 0      ; EX (SP),IY

ldrr    macro prefix, first
        local op
op      defl first
        rept 8
        if op != 76h
        if ((op and 7) = 6) or ((op and 0F8h) = 70h)
        if prefix
        db F_MEM, prefix, op, 9, 0
        else
        db F_MEM, op, 0, 0, 0
        endif
        else
        if prefix
        db F_RND, prefix, op, 0, 0
        else
        db F_RND, op, 0, 0, 0
        endif
        endif
        endif
op      defl op + 1
        endm
        endm

ldall   macro prefix
        ldrr prefix, 40h
        ldrr prefix, 48h
        ldrr prefix, 50h
        ldrr prefix, 58h
        ldrr prefix, 60h
        ldrr prefix, 68h
        ldrr prefix, 70h
        ldrr prefix, 78h
        endm

        db 63, 0FFh
        ldall 0
        db 63, 0FFh
        ldall 0DDh
        db 63, 0FFh
        ldall 0FDh

        db 17, 0FFh
        db F_IMM1, 06h, 0, 0, 0         ; LD B,n
        db F_IMM1, 0Eh, 0, 0, 0
        db F_IMM1, 16h, 0, 0, 0
        db F_IMM1, 1Eh, 0, 0, 0
        db F_IMM1, 26h, 0, 0, 0
        db F_IMM1, 2Eh, 0, 0, 0
        db F_IMM1, 3Eh, 0, 0, 0         ; LD A,n
        db F_IMMX1, 0DDh, 26h, 0, 0     ; LD IXH,n
        db F_IMMX1, 0DDh, 2Eh, 0, 0     ; LD IXL,n
        db F_IMMX1, 0FDh, 26h, 0, 0     ; LD IYH,n
        db F_IMMX1, 0FDh, 2Eh, 0, 0     ; LD IYL,n
        db F_IMM2, 01h, 0, 0, 0         ; LD BC,nn
        db F_IMM2, 11h, 0, 0, 0
        db F_IMM2, 21h, 0, 0, 0
        db F_IMM2, 31h, 0, 0, 0         ; LD SP,nn
        db F_IMMX2, 0DDh, 21h, 0, 0     ; LD IX,nn
        db F_IMMX2, 0FDh, 21h, 0, 0     ; LD IY,nn

        db 21, 0FFh
        db F_MEM, 0Ah, 0, 0, 0          ; LD A,(BC)
        db F_MEM, 1Ah, 0, 0, 0          ; LD A,(DE)
        db F_MEM, 02h, 0, 0, 0          ; LD (BC),A
        db F_MEM, 12h, 0, 0, 0          ; LD (DE),A
        db F_MEM, 3Ah, low sbuf, high sbuf, 0           ; LD A,(nn)
        db F_MEM, 32h, low sbuf, high sbuf, 0           ; LD (nn),A
        db F_MEM, 2Ah, low sbuf, high sbuf, 0           ; LD HL,(nn)
        db F_MEM, 22h, low sbuf, high sbuf, 0           ; LD (nn),HL
        db F_MEM, 0EDh, 4Bh, low sbuf, high sbuf        ; LD BC,(nn)
        db F_MEM, 0EDh, 5Bh, low sbuf, high sbuf
        db F_MEM, 0EDh, 6Bh, low sbuf, high sbuf
        db F_MEM, 0EDh, 43h, low (sbuf-1), high (sbuf-1) ; LD (nn),BC
        db F_MEM, 0EDh, 53h, low (sbuf-1), high (sbuf-1)
        db F_MEM, 0EDh, 63h, low (sbuf-1), high (sbuf-1)
        db F_MEM, 0EDh, 73h, low sbuf, high sbuf        ; LD (nn),SP
        db F_MEM, 0DDh, 2Ah, low sbuf, high sbuf        ; LD IX,(nn)
        db F_MEM, 0FDh, 22h, low (sbuf-1), high (sbuf-1) ; LD (nn),IY
        db F_MEM, 36h, 0, 0, 0          ; LD (HL),n
        db F_MEMX, 0DDh, 36h, 0F0h, 0   ; LD (IX-16),n
        db F_MEMX, 0FDh, 36h, 7, 0      ; LD (IY+7),n
        db F_MEM, 0EDh, 7Bh, low sbuf, high sbuf        ; LD SP,(nn)

        db 2, 0D7h                      ; LD A,I sets S, Z, H, P/V, N
        db F_RND, 0EDh, 47h, 0EDh, 57h  ; LD I,A; LD A,I
        db F_RND, 0EDh, 57h, 0, 0       ; LD A,I
        db 0

        include "testlib.inc"
