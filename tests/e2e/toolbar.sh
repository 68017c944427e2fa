#!/bin/bash
# Auto-repeat is off only while the pointer is over the screen. The
# toolbar: a button's tooltip appears when the pointer rests on it, the
# pause button pauses and resumes, the network button answers that it is
# not there, and neither a click on a button nor Tab takes the keyboard
# away from the emulated machine.
. "$(dirname "$0")/lib.sh"

start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

button() { # the toolbar button whose window starts at this x
    xwininfo -root -tree | awk -v x="$1" '$0 ~ " 19x19\\+" x "\\+0 " { print $1; exit }'
}
RESET=$(button 0)
PAUSE=$(button 20)
SETTINGS=$(button 132)
NETWORK=$(button 216)
[ -n "$RESET" ] && [ -n "$PAUSE" ] && [ -n "$SETTINGS" ] && [ -n "$NETWORK" ] || fail "toolbar buttons missing"

# LightGoldenrod, the tip's background, anywhere on the screen.
tip_shown() {
    xwd -silent -root | convert xwd:- ppm:"$SCRATCH/root.ppm" && "$E2E_SCREEN" colour "$SCRATCH/root.ppm" EEDD82
}
focus_screen
wait_for 5 autorepeat_is off || fail "auto-repeat stays on with the pointer over the screen"
tip_shown && fail "a tip before the pointer came near"
xdotool mousemove --window "$RESET" 9 9
wait_for 5 autorepeat_is on || fail "auto-repeat stays off after the pointer left the screen"
wait_for 5 tip_shown || fail "no tip while resting on the reset button"
xdotool mousemove --window "$SCREEN" 150 120
wait_for 5 not tip_shown || fail "the tip stayed after the pointer left"

PLAY_GREEN=$(awk -F'c #' '/^"n c #/ { sub(/".*/, "", $2); print $2 }' "$E2E_ICONS/play.xpm")
shows_play_icon() {
    xwd -silent -id "$PAUSE" | convert xwd:- ppm:"$SCRATCH/button.ppm" &&
        "$E2E_SCREEN" colour "$SCRATCH/button.ppm" "$PLAY_GREEN"
}
xdotool mousemove --window "$PAUSE" 9 9 click 1
wait_for 5 shows_play_icon || fail "the pause button did not pause"
xdotool click 1
wait_for 5 not shows_play_icon || fail "the pause button did not resume"

focus_screen
xdotool mousemove --window "$SETTINGS" 9 9 click 1
# The settings dialog opens where the window manager would place it; with
# none, over the screen at +0+0: move it aside.
wait_for 10 xdotool search --onlyvisible --name '^Settings$' || fail "the Settings button opened nothing"
xdotool windowmove --sync "$(xdotool search --onlyvisible --name '^Settings$' | head -n1)" 330 0
xdotool mousemove --window "$SCREEN" 150 120
press Tab Tab # extended mode on and off again: both must reach the machine
type_text "print 2+2"
press Return
wait_for 10 shows "OK, 0:1" || fail "keys did not reach the machine after a click and Tab"
shows "4" | grep -qx "0 0" || fail "PRINT 2+2 typed after a click and Tab did not show 4"

xdotool mousemove --window "$NETWORK" 9 9 click 1
wait_for 10 xdotool search --onlyvisible --name '^Error$' || fail "no error box from the network button"
echo "PASS: tooltip, pause, network button, keyboard kept by the screen"
