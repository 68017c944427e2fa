; The machine-code block of the loading tests: it leaves 5Ah at 30000 for
; the test to find, and returns to BASIC.
        org 32768
        ld a,5Ah
        ld (30000),a
        ret
