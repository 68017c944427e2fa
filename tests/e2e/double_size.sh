#!/bin/bash
# The configuration's double size: the screen is 640x480 and shows the
# picture with every Spectrum pixel doubled.
. "$(dirname "$0")/lib.sh"
DEPTH=$1

write_config <<CONFIG
Screen_Size 2
CONFIG
start_xvfb "$DEPTH"
start_emulator 640x480
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen in double size"
capture "$SCRATCH/boot.ppm"
border=$("$E2E_SCREEN" border "$SCRATCH/boot.ppm") || fail "the border is not one colour"
[ "$border" = 7 ] || fail "boot border is colour $border, not white"
focus_screen
type_text "print 2+2"
press Return
wait_for 10 shows "OK, 0:1" || fail "no OK report after PRINT 2+2"
shows "4" | grep -qx "0 0" || fail "PRINT 2+2 did not show 4 at the top left"
echo "PASS: double size at depth $DEPTH"
