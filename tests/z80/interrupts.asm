; Maskable interrupts, with the harness offering one every 20000 T-states:
; P/V of LD A,I and LD A,R shows the interrupt flip-flop; accepting clears
; it; HALT waits for an interrupt and resumes after itself; IM 1 and IM 0
; (the idle bus reads 0FFh, RST 38h) go to 0038h; IM 2 takes its vector from
; I and the bus byte 0FFh; DI keeps them out; RETN and RETI leave the
; flip-flop as the handler had it; an interrupt can break into LDIR, which
; then goes on where it was.
;
; Whether an interrupt offered at the boundary just after EI is taken there
; or one instruction later differs between processors, so nothing printed
; depends on it: the program waits for a first interrupt after each EI that
; could meet one ("sync"), and runs every part in the quiet time after a
; handler returns, far shorter than the 20000 T-states between interrupts.
; z80-cpm options: --int-every 20000

        org 100h
        include "testdefs.inc"

        di
        call crcinit
        xor a
        ld (noei),a
        call clearlog
        PRINT "interrupts\r\n"
        ld a,0C3h               ; JP isr1 at 0038h
        ld (38h),a
        ld hl,isr1
        ld (39h),hl
        ld hl,isr2              ; IM 2 vector for bus byte 0FFh
        ld (vectors + 0FFh),hl
        ld hl,isr_wrong         ; and what bus byte 00h would pick
        ld (vectors),hl
        ld a,high vectors
        ld i,a
        im 1

        PRINT "iff di ei: "
        ld a,i
        call priff
        ld a,r
        call priff
        ei
        ld a,i
        call priff
        ld a,r
        call priff
        call prnl
        call sync

        PRINT "im1 halts: "
        call clearlog
im1_halts:
        halt
        halt
        halt
        halt
        halt
        halt
        halt
        halt
        ld de,im1_halts
        call prlog

        PRINT "im2 halts: "
        im 2
        call clearlog
im2_halts:
        halt
        halt
        halt
        halt
        im 1
        ld de,im2_halts
        call prlog

        PRINT "im0 halts: "
        im 0
        call clearlog
im0_halts:
        halt
        halt
        halt
        halt
        im 1
        ld de,im0_halts
        call prlog

        PRINT "di for 56000 T: "
        call clearlog
        di
        ld c,4
        ld b,0                  ; 4 x 256 x 55 T
di_wait:
        ex (sp),hl
        ex (sp),hl
        nop
        djnz di_wait
        dec c
        jr nz,di_wait
        ld a,(count1)
        call prhex
        call prnl
        ei
        call sync

        PRINT "retn reti keep iff: "
        ld a,1
        ld (noei),a
        halt
        ld a,i
        call priff
        xor a
        ld (noei),a
        ei
        call sync
        ld a,2
        ld (noei),a
        halt
        ld a,i
        call priff
        call prnl
        xor a
        ld (noei),a
        ei
        call sync

; 4 KiB copied by LDIR while interrupts break in; the handler sees the LDIR
; itself as the return address.
        call clearlog
        ld hl,100h
        ld de,copy
        ld bc,1000h
ldir_at:
        ldir
        di
        PRINT "ldir src: "
        ld hl,100h
        ld bc,1000h
        call crcmem
        call crcline
        PRINT "ldir dst: "
        ld hl,copy
        ld bc,1000h
        call crcmem
        call crcline
        PRINT "ldir broken into: "
        ld hl,log
        ld de,ldir_at
        ld c,0
li_count:
        ld a,(hl)
        inc hl
        cp e
        ld a,(hl)
        inc hl
        jr nz,li_next
        cp d
        jr nz,li_next
        inc c
li_next:
        ld a,l
        cp low log_end
        jr nz,li_count
        ld a,c
        or a
        jr z,li_none
        PRINT "yes"
        jr li_done
li_none:
        PRINT "no"
li_done:
        call prnl
        PRINT "iff in handlers: "
        ld a,(iffin)
        call priff
        call prnl
        ret

; Waits for an interrupt with interrupts enabled.
sync:
        xor a
        ld (flag),a
sy_wait:
        ld a,(flag)
        or a
        jr z,sy_wait
        ret

; Prints P/V of the flags of the last LD A,I / LD A,R as 0 or 1 and a space.
priff:
        push af
        pop bc
        ld a,c
        rrca
        rrca
        and 1
        call prhex
        jp prspace

clearlog:
        ld hl,log
        ld (logp),hl
        ld de,log + 1
        ld bc,log_end - log - 1
        ld (hl),0
        ldir
        xor a
        ld (count1),a
        ld (count2),a
        ld (count3),a
        ret

; Prints the handler counts (IM 1 and 0038h, IM 2 through I:FF, the wrong
; vector I:00) and each logged return address minus DE: where each HALT
; resumed, counted from the first.
prlog:
        ld a,(count1)
        call prhex
        call prspace
        ld a,(count2)
        call prhex
        call prspace
        ld a,(count3)
        call prhex
        PRINT " returns:"
        ld hl,log
pl_next:
        ld bc,(logp)
        or a
        push hl
        sbc hl,bc
        pop hl
        jr z,pl_done
        ld c,(hl)
        inc hl
        ld b,(hl)
        inc hl
        push hl
        ld h,b
        ld l,c
        or a
        sbc hl,de
        call prspace
        ld a,l
        call prhex
        pop hl
        jr pl_next
pl_done:
        jp prnl

crcmem:
        ld a,(hl)
        CRCA
        inc hl
        dec bc
        ld a,b
        or c
        jr nz,crcmem
        ret

; The handlers: count, log the return address, note the flip-flop as LD A,I
; sees it, set flag; return with EI and RET (noei = 0), RETN (1), RETI (2).
isr1:   push hl
        ld hl,count1
        jr isr
isr2:   push hl
        ld hl,count2
        jr isr
isr_wrong:
        push hl
        ld hl,count3
isr:    inc (hl)
        push de
        push af
        ld hl,(logp)
        ld a,l
        cp low log_end
        jr z,isr_full
        ld de,6                 ; past AF, DE, HL
        ex de,hl
        add hl,sp
        ld a,(hl)
        ld (de),a
        inc hl
        inc de
        ld a,(hl)
        ld (de),a
        inc de
        ld (logp),de
isr_full:
        ld a,i
        push af
        pop hl
        ld a,l
        and 4
        ld hl,iffin
        or (hl)
        ld (hl),a
        ld a,1
        ld (flag),a
        ld a,(noei)
        or a
        jr nz,isr_noei
        pop af
        pop de
        pop hl
        ei
        ret
isr_noei:
        dec a
        jr nz,isr_reti
        pop af
        pop de
        pop hl
        retn
isr_reti:
        pop af
        pop de
        pop hl
        reti


        include "testlib.inc"

vectors equ free                ; a page: IM 2 table for I = high vectors

; What the handlers change, and the LDIR copy, well above the program so
; that the copied source stays still.
flag    equ 8000h
noei    equ 8001h               ; how the handlers return
count1  equ 8002h
count2  equ 8003h
count3  equ 8004h
iffin   equ 8005h               ; P/V of LD A,I in the handlers, ORed
logp    equ 8006h
log     equ 8100h               ; return addresses
log_end equ 8180h
copy    equ 9000h
