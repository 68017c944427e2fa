; A loader of our own for blocks the ROM cannot read: it finds a pilot tone
; of at least 64 pulses, takes the first short pulse after it as the first
; sync pulse and the next edge as the end of the second, then reads each bit
; as two pulses, a one when they are longer together than THRESHOLD edge
; loops. It loads two blocks: TURBO_LENGTH bytes to 9000h and PURE_LENGTH
; bytes to 0A000h, stores 1 for each block done in full at 8F00h and 8F01h,
; then 77h at 8F02h, and waits there.
; Timing: one round of EDGE is 52 T-states.

PILOT_MIN       equ 18      ; edge loops of a pilot pulse, at least
PILOT_MAX       equ 48      ; and below
SYNC_MAX        equ 14      ; a sync pulse is shorter
THRESHOLD       equ 34      ; two pulses of a 1 bit are at least this long
TURBO_LENGTH    equ 200
PURE_LENGTH     equ 150

        org 8000h
start:  di
        ld ix,9000h
        ld de,TURBO_LENGTH
        call ldblock
        ld (8F00h),a
        ld ix,0A000h
        ld de,PURE_LENGTH
        call ldblock
        ld (8F01h),a
        ld a,77h
        ld (8F02h),a
stop:   jr stop

; DE bytes to IX; A = 1 when all came, 0 when the signal went quiet.
ldblock:
        ld a,7Fh
        in a,(0FEh)
        and 40h
        ld c,a          ; the level last seen
pilot0: ld h,0          ; pilot pulses in a row
pilot:  ld b,0
        call edge
        jr nc,pilot0
        ld a,b
        cp SYNC_MAX
        jr c,sync
        cp PILOT_MIN
        jr c,pilot0
        cp PILOT_MAX
        jr nc,pilot0
        inc h
        jr nz,pilot
        dec h           ; 255 is enough
        jr pilot
sync:   ld a,h
        cp 64
        jr c,pilot0
        ld b,0
        call edge       ; the end of the second sync pulse
        jr nc,pilot0
nbyte:  ld l,1          ; the 1 falls out after eight bits
nbit:   ld b,0
        call edge
        jr nc,fail
        call edge
        jr nc,fail
        ld a,b
        cp THRESHOLD
        ccf             ; carry: a 1 bit
        rl l
        jr nc,nbit
        ld (ix+0),l
        inc ix
        dec de
        ld a,d
        or e
        jr nz,nbyte
        ld a,1
        ret
fail:   xor a
        ret

; Waits for the EAR level to change, counting rounds in B. Carry set at the
; edge; clear when B wraps round first.
edge:   inc b
        jr z,quiet
        ld a,7Fh
        in a,(0FEh)
        xor c
        and 40h
        jr z,edge
        ld a,c
        xor 40h
        ld c,a
        scf
        ret
quiet:  and a
        ret
