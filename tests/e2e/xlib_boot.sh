#!/bin/bash
# The Xlib refresh method at a depth the picture comparison leaves out (8,
# PseudoColor, where it allocates its colours): OpenSE boots, typed BASIC
# shows, BORDER 2 turns the border red, and no colour was refused.
. "$(dirname "$0")/lib.sh"
DEPTH=$1

start_xvfb "$DEPTH"
write_config <<CONFIG
Screen_Refresh_Rate 0
Sound 0
CONFIG
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen in Xlib mode"
focus_screen
type_text "border 2"
press Return
wait_for 10 shows "OK, 0:1" || fail "no OK report after BORDER 2"
capture "$SCRATCH/red.ppm"
border=$("$E2E_SCREEN" border "$SCRATCH/red.ppm") || fail "the border is not one colour"
[ "$border" = 2 ] || fail "border is colour $border after BORDER 2, not red"
grep -q "Cannot allocate colour" "$SCRATCH/out.log" && fail "a colour was refused: $(cat "$SCRATCH/out.log")"
echo "PASS: Xlib mode at depth $DEPTH"
