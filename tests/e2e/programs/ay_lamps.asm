; The AY for the lamps, on the 128K: tone on in all three channels with
; tone period 0 (a constant output, so the written volume is the level).
; Channel A is written with volume 15 every frame, channel C plays on the
; envelope, and channel B is written with 15 once at each key press (it
; is released, then pressed), so its held bar falls afterwards. It starts
; at a first key, so that the registers are written where it runs (a
; snapshot brings them back to the processor's side only).
        org 32768
start:  call key
        ld de, 0x0738           ; mixer: tones on, noise off
        call ay
        ld d, 0
        ld e, 0
        call ay                 ; tone periods 0
        ld d, 1
        call ay
        ld d, 2
        call ay
        ld d, 3
        call ay
        ld d, 4
        call ay
        ld d, 5
        call ay
        ld de, 0x0900           ; B silent until a key
        call ay
        ld de, 0x0A10           ; C on the envelope
        call ay
        ld de, 0x0B00
        call ay
        ld de, 0x0C10           ; envelope period
        call ay
        ld de, 0x0D0E           ; triangle, repeating
        call ay
loop:   ei
        halt
        ld de, 0x080F           ; A: volume 15, every frame
        call ay
        xor a
        in a, (254)
        cpl
        and 31
        jr z, up
        ld a, (held)
        or a
        jr nz, loop             ; still the same press
        ld a, 1
        ld (held), a
        ld de, 0x090F           ; B: volume 15, once
        call ay
        jr loop
up:     ld (held), a
        jr loop

; AY register D := E.
ay:     ld bc, 0xFFFD
        out (c), d
        ld b, 0xBF
        out (c), e
        ret
; Waits until no key is held, then until one is.
key:    ei
        halt
        xor a
        in a, (254)
        cpl
        and 31
        jr nz, key
press:  ei
        halt
        xor a
        in a, (254)
        cpl
        and 31
        jr z, press
        ret
held:   defb 1                  ; the starting key is still held
        end start
