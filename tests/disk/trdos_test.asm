; A stand-in TR-DOS ROM for the tests: entry points in the 0x3D00 page
; (where the paging rule pages this ROM in) that drive the Beta Disk ports
; the way a disk system does, and leave what they saw in RAM:
;   RESULT+0..3  status (0x1F), track (0x3F), sector (0x5F) and port 0xFF at the end
;   RESULT+4..5  bytes moved through the data register
;   RESULT+6     port 0xFF read right after a read command
;   RESULT+8..9  polls of port 0xFF before the first DRQ of a read
;   SECLOG    the sector register after the first byte of each sector read
; Every entry returns with RET (called from RAM); interrupts stay off.
; selftest is for BASIC: it leaves through RAM with interrupts on.

RESULT     equ 5B00h
SECLOG  equ 5B20h

        org 0
        ds 3D00h

        jp command      ; 3D00: A = command, B = port 0xFF value
        jp seek         ; 3D03: E = track, A = command, B = port 0xFF value
        jp read         ; 3D06: A = command, B = port 0xFF value, D = sector, HL = buffer
        jp write        ; 3D09: A = command, B = port 0xFF value, D = sector, HL = data
        jp selftest     ; 3D0C (15628, for USR from BASIC): copies sector 1 of drive A to sector 2

selftest:
        push ix
        ld a,08h
        ld b,3Ch
        call command
        ld a,80h
        ld b,3Ch
        ld d,1
        ld hl,9000h
        call read
        ld a,0A0h
        ld b,3Ch
        ld d,2
        ld hl,9000h
        call write
        pop ix
        ; Back to BASIC through a RET in RAM: a fetch above 3FFFh pages this
        ; ROM out again (as TR-DOS itself leaves).
        ld a,0C9h
        ld (RESULT+15),a
        ei
        jp RESULT+15

seek:
        ld c,a
        ld a,e
        out (7Fh),a
        ld a,c
command:
        di
        ld c,a
        ld a,b
        out (0FFh),a
        ld a,c
        out (1Fh),a
wait_intrq:
        in a,(0FFh)
        and 80h
        jr z,wait_intrq
results:
        in a,(1Fh)
        ld (RESULT),a
        in a,(3Fh)
        ld (RESULT+1),a
        in a,(5Fh)
        ld (RESULT+2),a
        in a,(0FFh)
        ld (RESULT+3),a
        ret

read:
        di
        ld c,a
        ld a,b
        out (0FFh),a
        ld a,d
        out (5Fh),a
        ld a,c
        out (1Fh),a
        in a,(0FFh)
        ld (RESULT+6),a
        ld de,0
        ld bc,0
        ld ix,SECLOG
r_poll:
        in a,(0FFh)
        bit 7,a
        jr nz,r_done
        bit 6,a
        jr nz,r_byte
        ld a,d
        or e
        jr nz,r_poll
        inc bc
        jr r_poll
r_byte:
        in a,(7Fh)
        ld (hl),a
        inc hl
        ld a,e
        or a
        jr nz,r_next
        in a,(5Fh)
        ld (ix+0),a
        inc ix
r_next:
        inc de
        jr r_poll
r_done:
        ld (RESULT+4),de
        ld (RESULT+8),bc
        jr results

write:
        di
        ld c,a
        ld a,b
        out (0FFh),a
        ld a,d
        out (5Fh),a
        ld a,c
        out (1Fh),a
        ld de,0
w_poll:
        in a,(0FFh)
        bit 7,a
        jr nz,w_done
        bit 6,a
        jr z,w_poll
        ld a,(hl)
        out (7Fh),a
        inc hl
        inc de
        jr w_poll
w_done:
        ld (RESULT+4),de
        jp results

        ds 4000h - $
