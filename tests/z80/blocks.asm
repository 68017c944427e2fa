; Block transfer, search and I/O: LDI, LDD, LDIR, LDDR, CPI, CPD, CPIR,
; CPDR, INI, IND, INIR, INDR, OUTI, OUTD, OTIR, OTDR. Lines with plain
; values state a fact (bytes copied, where a search stopped); CRC lines fold
; registers, memory and flags over many cases (bits 5 and 3 of F masked, and
; for the I/O group everything but Z and N, which is all Zilog defines).
; Input comes from port 0FFh, which nothing decodes here: it reads 0FFh.

        org 100h
        include "testdefs.inc"

N       equ 256                 ; block length
src     equ free                ; N pseudo-random bytes
dst     equ free + N            ; N bytes, with N more as a guard
big     equ free + 3 * N        ; 2 * N bytes for the overlapping copies

        call crcinit
        PRINT "blocks\r\n"

        ld de,src
        ld b,N and 0FFh
fill:   call random
        ld a,l
        ld (de),a
        inc de
        djnz fill

; LDIR: a plain copy. The CRC of what arrived equals that of the source,
; and HL and DE end N past their starts with BC = 0 and P/V = 0.
        PRINT "ldir src: "
        ld hl,src
        ld bc,N
        call crcmem
        call crcline
        ld hl,src
        ld de,dst
        ld bc,N
        scf
        ldir
        push af
        push bc
        push de
        push hl
        PRINT "ldir dst: "
        ld hl,dst
        ld bc,N
        call crcmem
        call crcline
        PRINT "ldir moved: "
        pop hl
        ld de,src
        call prdiff
        pop hl
        ld de,dst
        call prdiff
        pop hl
        call prhexhl
        call prspace
        pop af
        push af
        pop hl
        ld a,l
        call prflags
        call prnl

; LDIR onto itself one byte on spreads the first byte over the block.
        ld hl,big
        ld (hl),0A5h
        ld de,big + 1
        ld bc,N - 1
        ldir
        PRINT "ldir spread: "
        ld hl,big
        ld a,0A5h
        call count
        call prnl

; LDDR from the top down, one byte up: the block moves intact (memmove).
        ld hl,src
        ld de,big
        ld bc,N
        ldir
        ld hl,big + N - 1
        ld de,big + N
        ld bc,N
        or a
        lddr
        push af
        push bc
        push de
        push hl
        PRINT "lddr shifted: "
        ld hl,big + 1
        ld bc,N
        call crcmem
        call crcline
        PRINT "lddr moved: "
        pop hl
        ld de,big + N - 1
        call prdiff
        pop hl
        ld de,big + N
        call prdiff
        pop hl
        call prhexhl
        call prspace
        pop af
        push af
        pop hl
        ld a,l
        call prflags
        call prnl

; LDI and LDD one step at a time from BC = 3 down through 0 to 0FFFEh, on
; every input F: HL, DE, BC, the bytes and the flags.
        PRINT "ldi ldd: "
        ld a,0D7h
        ld (x_mask),a
        ld a,15
        ld (x_len),a
        ld hl,0EDA0h            ; LDI
        call steps
        ld hl,0EDA8h            ; LDD
        call steps
        call crcline

; CPI and CPD on every A against every byte, BC 1 or 2 by the byte, the
; carry from A: F, HL and BC.
        PRINT "cpi: "
        ld hl,0EDA1h
        call cpall
        PRINT "cpd: "
        ld hl,0EDA9h
        call cpall

; CPIR and CPDR find a byte planted in zeroes: where they stop, BC, Z.
        ld hl,big
        ld de,big + 1
        ld bc,2 * N - 1
        ld (hl),0
        ldir
        ld a,5Ah
        ld (big + 37h),a
        ld (big + 0C0h),a
        PRINT "cpir found: "
        ld hl,big
        ld bc,N
        ld a,5Ah
        cpir
        push af
        ld de,big
        call prdiff
        ld h,b
        ld l,c
        call prhexhl
        call prspace
        pop af
        call przero
        call prnl
        PRINT "cpdr found: "
        ld hl,big + N - 1
        ld bc,N
        ld a,5Ah
        cpdr
        push af
        ld de,big
        call prdiff
        ld h,b
        ld l,c
        call prhexhl
        call prspace
        pop af
        call przero
        call prnl
        PRINT "cpir missed: "
        ld hl,big
        ld bc,30h
        ld a,5Ah
        cpir
        push af
        ld de,big
        call prdiff
        ld h,b
        ld l,c
        call prhexhl
        call prspace
        pop af
        call przero
        call prnl

; CPIR and CPDR over the random block for every value of A: where each
; search stopped, BC and the flags.
        PRINT "cpir cpdr: "
        ld d,0
cpr_loop:
        ld hl,src
        ld bc,N
        ld a,d
        cpir
        call foldsearch
        ld hl,src + N - 1
        ld bc,N
        ld a,d
        cpdr
        call foldsearch
        inc d
        jr nz,cpr_loop
        call crcline

; INIR fills a block with what the port reads; INDR with B = 0 runs 256
; times downwards. OTIR and OTDR send those bytes (bit 7 set, see below).
        ld hl,big
        ld de,big + 1
        ld bc,2 * N - 1
        ld (hl),0
        ldir
        PRINT "inir: "
        ld hl,big + 10h
        ld bc,20FFh
        inir
        ld de,big
        call prio
        ld hl,big
        ld a,0FFh
        call count
        call prnl
        PRINT "indr: "
        ld hl,big + 2 * N - 1
        ld bc,00FFh
        indr
        ld de,big
        call prio
        ld hl,big
        ld a,0FFh
        call count
        call prnl
        PRINT "otir: "
        ld hl,big + 10h
        ld bc,10FFh
        otir
        ld de,big
        call prio
        call prnl
        PRINT "otdr: "
        ld hl,big + 2 * N - 1
        ld bc,00FFh
        otdr
        ld de,big
        call prio
        call prnl

; INI, IND, OUTI, OUTD on every B: B, HL, the byte at HL, Z and N. What
; they output has bit 7 set: the processor copies that bit into N, where
; Zilog documents N = 1.
        PRINT "ini ind outi outd: "
        ld a,42h
        ld (x_mask),a
        ld a,9
        ld (x_len),a
        ld hl,0EDA2h
        call ioall
        ld hl,0EDAAh
        call ioall
        ld hl,0EDA3h
        call ioall
        ld hl,0EDABh
        call ioall
        call crcline
        ret

; The CRC of BC bytes at HL.
crcmem:
        ld a,(hl)
        CRCA
        inc hl
        dec bc
        ld a,b
        or c
        jr nz,crcmem
        ret

; Prints HL - DE in hex and a space.
prdiff:
        or a
        sbc hl,de
        call prhexhl
        jp prspace

; Prints the flags in A as letters, S Z H V N C, "-" for a clear one.
prflags:
        ld c,a
        ld hl,flagnames
        ld b,8
pf_loop:
        ld a,(hl)
        inc hl
        cp '.'
        jr z,pf_next
        bit 7,c
        jr nz,pf_out
        ld a,'-'
pf_out: call prchar
pf_next:
        rlc c
        djnz pf_loop
        ret
flagnames:
        db "SZ.H.VNC"

; Prints "Z" or "NZ" for the Z flag in F.
przero:
        jr z,pz_set
        PRINT "NZ"
        ret
pz_set:
        PRINT "Z"
        ret

; Prints, in hex, how many of the 2*N bytes at HL equal A.
count:
        ld de,0
        ld bc,2 * N
cnt_loop:
        cp (hl)
        jr nz,cnt_next
        inc de
cnt_next:
        inc hl
        dec bc
        push af
        ld a,b
        or c
        jr z,cnt_done
        pop af
        jr cnt_loop
cnt_done:
        pop af
        ex de,hl
        jp prhexhl

; After a block I/O instruction: prints HL - DE, B and Z/N, then a space.
prio:
        push af
        call prdiff
        ld a,b
        call prhex
        call prspace
        pop af
        push af
        pop hl
        ld a,l
        and 42h
        call prflags
        jp prspace

; LDI or LDD (the opcode in HL, ED first) from BC = 3, 2, 1, 0, 0FFFFh on
; every input F, copying a byte of the random block into sbuf.
steps:
        ld a,h
        ld (slot),a
        ld a,l
        ld (slot+1),a
        xor a
        ld (slot+2),a
        ld (slot+3),a
        ld c,0
st_f:
        ld hl,3
st_bc:
        ld (x_bc),hl
        push hl
        ld hl,src
        ld b,0
        add hl,bc
        ld (x_hl),hl
        ld hl,sbuf
        ld (x_de),hl
        ld a,c
        ld (x_af),a
        ld (x_m),a
        cpl
        ld (x_af+1),a
        push bc
        call exec
        pop bc
        pop hl
        ld a,h
        cp 0FFh
        jr z,st_nextf
        dec hl
        jr st_bc
st_nextf:
        inc c
        jr nz,st_f
        ret

; CPI or CPD (opcode in HL) on every A and every byte: F, L and C folded.
; B is 0 before and after, so only C of BC is folded.
cpall:
        ld a,h
        ld (cp_ins),a
        ld a,l
        ld (cp_ins+1),a
        ld d,0
cp_a:
        ld e,0
cp_m:
        ld a,e
        ld (sbuf),a
        and 1
        inc a
        ld c,a
        ld b,0
        ld hl,sbuf
        ld a,d
        rlca
        ld l,a                  ; carry in from bit 7 of A, the rest varies
        ld h,d
        push hl
        pop af
        ld hl,sbuf
cp_ins: cpi
        ld b,l
        push af
        pop hl
        ld a,l
        and 0D7h
        CRCA
        ld a,b
        CRCA
        ld a,c
        CRCA
        inc e
        jr nz,cp_m
        inc d
        jr nz,cp_a
        jp crcline

; Folds where a search stopped (HL), BC, and F.
foldsearch:
        push af
        call crchl
        ld h,b
        ld l,c
        call crchl
        pop hl
        ld a,l
        and 0D7h
        CRCA
        ret

; A block I/O step (opcode in HL) on every B, the input F following B.
ioall:
        ld a,h
        ld (slot),a
        ld a,l
        ld (slot+1),a
        xor a
        ld (slot+2),a
        ld (slot+3),a
        ld d,0
io_b:
        ld a,d
        ld (x_bc+1),a
        ld (x_af+1),a
        ld a,0FFh
        ld (x_bc),a
        ld a,d
        rrca
        ld (x_af),a
        ld hl,sbuf
        ld (x_hl),hl
        ld a,d
        or 80h
        ld (x_m),a
        push de
        call exec
        pop de
        inc d
        jr nz,io_b
        ret

        include "testlib.inc"
