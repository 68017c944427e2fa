; A program's own loader, as games and demos had them: called from BASIC with
; RANDOMIZE USR 32768, it reads the next two standard blocks (ROM timings:
; pilot 2168, sync 667 and 735, bits 855 and 1710 T-states) from the EAR bit
; itself, never through the ROM's LD-BYTES, and returns to BASIC. Each block
; is the flag byte 0FFh, its bytes and their checksum: BLOCK_A bytes go to
; 9000h, BLOCK_B bytes to 0A000h (with the flag and the checksum). When both
; came whole with a good flag and checksum it leaves 5Ah at 30000.
; Timing: one round of EDGE is 52 T-states; with the call around it a pulse
; of T T-states counts about T / 52 - 1 rounds.

PILOT_MIN       equ 37      ; a pilot pulse (about 41 rounds) counts at least this
PILOT_MAX       equ 52      ; and below; a 1-bit pulse (about 33) is no pilot
SYNC_MAX        equ 24      ; the first sync pulse (about 12) is shorter
THRESHOLD       equ 47      ; the two pulses of a 0 bit count about 32, of a 1 bit 65
BLOCK_A         equ 256
BLOCK_B         equ 128

        org 32768
start:  di
        xor a
        ld (30000),a
        ld ix,9000h
        ld de,BLOCK_A+2
        call ldblock
        jr nc,done
        ld hl,9000h
        ld de,BLOCK_A+2
        call check
        jr nc,done
        ld ix,0A000h
        ld de,BLOCK_B+2
        call ldblock
        jr nc,done
        ld hl,0A000h
        ld de,BLOCK_B+2
        call check
        jr nc,done
        ld a,5Ah
        ld (30000),a
done:   ei
        ret

; Carry set when the DE bytes at HL begin with 0FFh and XOR to 0.
check:  ld a,(hl)
        cp 0FFh
        jr nz,bad
        xor a
chk1:   xor (hl)
        inc hl
        dec de
        ld b,a
        ld a,d
        or e
        ld a,b
        jr nz,chk1
        and a
        jr nz,bad
        scf
        ret
bad:    and a
        ret

; DE bytes to IX; carry set when all came, clear when the signal went quiet.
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
        scf
        ret
fail:   and a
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
