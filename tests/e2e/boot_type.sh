#!/bin/bash
# At the given depth: the 128K model boots OpenSE BASIC on a white border,
# typed BASIC runs (PRINT 2+2 shows 4, BORDER 2 turns the border red), the
# configuration file was created private to the user, and F10 then " Yes "
# ends the program with status 0 and the server's auto-repeat back on.
. "$(dirname "$0")/lib.sh"
DEPTH=$1

start_xvfb "$DEPTH"
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

capture "$SCRATCH/boot.ppm"
border=$("$E2E_SCREEN" border "$SCRATCH/boot.ppm") || fail "the border is not one colour"
# Depth 8 has only the colours the server's colormap happens to hold.
[ "$DEPTH" = 8 ] || [ "$border" = 7 ] || fail "boot border is colour $border, not white"

focus_screen
shows "4" | grep -qx "0 0" && fail "a 4 at the top left before anything was typed"
type_text "print 2+2"
press Return
wait_for 10 shows "OK, 0:1" || fail "no OK report after PRINT 2+2"
shows "4" | grep -qx "0 0" || fail "PRINT 2+2 did not show 4 at the top left"

type_text "border 2"
press Return
wait_for 10 shows "OK, 0:1" || fail "no OK report after BORDER 2"
capture "$SCRATCH/red.ppm"
border=$("$E2E_SCREEN" border "$SCRATCH/red.ppm") || fail "the border is not one colour after BORDER 2"
if [ "$DEPTH" = 8 ]; then
    "$E2E_SCREEN" same "$SCRATCH/boot.ppm" "$SCRATCH/red.ppm" && fail "BORDER 2 changed nothing"
else
    [ "$border" = 2 ] || fail "border is colour $border after BORDER 2, not red"
fi

config="$SCRATCH/home/.morvelin"
[ -f "$config" ] || fail "no configuration file was created"
[ "$(stat -c %a "$config")" = 600 ] || fail "configuration file mode $(stat -c %a "$config"), not 600"
[ "$(head -n1 "$config")" = "morvelin configuration file v1.24" ] || fail "configuration header: $(head -n1 "$config")"
grep -q "^No configuration file. So creating it.$" "$SCRATCH/out.log" || fail "creation not reported"

autorepeat_is off || fail "auto-repeat is on while the pointer is over the screen"
quit_with_f10
[ "$EMU_STATUS" = 0 ] || fail "exit status $EMU_STATUS after F10 and Yes"
autorepeat_is on || fail "the exit left the server's auto-repeat off"
grep -q "^Exiting...$" "$SCRATCH/out.log" || fail "the exit handler did not run"
echo "PASS: boot, typing and F10 at depth $DEPTH"
