; A save routine of our own that toggles the MIC bit (bit 3 of port FEh)
; itself instead of calling the ROM: a header block and a data block, each
; a pilot tone, two sync pulses and the bytes (flag, payload, checksum) as
; two pulses a bit, most significant bit first, and the edge that ends the
; last bit (a loader times each bit up to the edge after it). The pulse
; lengths come from equates put in front of this file (PILOT_T, SYNC1_T,
; SYNC2_T, ZERO_T, ONE_T in T-states; DATA_LENGTH bytes saved from 9000h).
; Between the blocks
; and after them the MIC stays low; at the end 1 is stored at DONE.
; Timing: a pulse is TOGGLE_T T-states plus 13 for each round of its delay.

TOGGLE_T        equ 70 + 30     ; the toggle call and the loop around it
DONE            equ 8F00h
DATA_START      equ 9000h

        org 8000h
start:  di
        xor a
        ld (level),a
        out (0FEh),a
        ld (DONE),a
        ld bc,2000
        call quiet
        ld a,00h                ; the header
        ld ix,header
        ld de,17
        ld hl,8064
        call save
        ld bc,20000             ; about a second of silence
        call quiet
        ld a,0FFh               ; the data
        ld ix,DATA_START
        ld de,DATA_LENGTH
        ld hl,3224
        call save
        ld bc,5000
        call quiet
        ld a,1
        ld (DONE),a
wait:   jr wait

; BC rounds of about 170 T-states with the MIC left as it is.
quiet:  push bc
        ld b,12
q1:     djnz q1
        pop bc
        dec bc
        ld a,b
        or c
        jr nz,quiet
        ret

; A = flag, IX = bytes, DE = their number, HL = pilot pulses (even, so
; that every bit begins with a rising edge).
save:   ld (sum),a
        push af
pilot:  ld c,(PILOT_T - TOGGLE_T) / 13
        call toggle
        dec hl
        ld a,h
        or l
        jr nz,pilot
        ld c,(SYNC1_T - TOGGLE_T) / 13
        call toggle
        ld c,(SYNC2_T - TOGGLE_T) / 13
        call toggle
        pop af
        call sendb
nextb:  ld a,(ix+0)
        ld hl,sum
        xor (hl)
        ld (hl),a
        ld a,(ix+0)
        call sendb
        inc ix
        dec de
        ld a,d
        or e
        jr nz,nextb
        ld a,(sum)
        call sendb
        ld c,(ZERO_T - TOGGLE_T) / 13
        call toggle             ; the edge that ends the last bit
        xor a                   ; then the MIC low again, as the ROM leaves it
        ld (level),a
        out (0FEh),a
        ret

; Sends A, two pulses a bit.
sendb:   ld (cur),a
        ld a,8
        ld (bits),a
nbit:    ld a,(cur)
        rla
        ld (cur),a
        ld c,(ZERO_T - TOGGLE_T) / 13
        jr nc,bit0
        ld c,(ONE_T - TOGGLE_T) / 13
bit0:   call toggle
        call toggle
        ld a,(bits)
        dec a
        ld (bits),a
        jr nz,nbit
        ret

; Turns the MIC level, then waits C rounds of 13 T-states.
toggle: ld a,(level)
        xor 08h
        ld (level),a
        out (0FEh),a
        ld b,c
t1:     djnz t1
        ret

level:  db 0
sum:    db 0
cur:    db 0
bits:   db 0
; A CODE header: type 3, name, length, start, 32768.
header: db 3, "micsave   "
        dw DATA_LENGTH, DATA_START, 32768
