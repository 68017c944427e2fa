#!/bin/bash
# A server without the video-mode extension (Xvfb) has no mode for full
# screen: F5 and the toolbar's toggle each give the error box, and the
# window, its picture and the keyboard stay as they were.
. "$(dirname "$0")/lib.sh"

start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
before_tree=$(xwininfo -root -tree | grep -E ' (320x240|19x19)\+')
before_geometry=$(xwininfo -id "$WINDOW" | grep -E 'Absolute|Width|Height')

error_box() { xdotool search --onlyvisible --name '^Error$'; }
close_error_box() {
    xdotool windowfocus --sync "$(error_box | head -n1)" || fail "cannot focus the error box"
    press Return
    wait_for 5 not error_box || fail "the error box stayed"
}
unchanged() {
    [ "$(xwininfo -root -tree | grep -E ' (320x240|19x19)\+')" = "$before_tree" ] || fail "$1: the window's widgets changed"
    [ "$(xwininfo -id "$WINDOW" | grep -E 'Absolute|Width|Height')" = "$before_geometry" ] || fail "$1: the window moved or resized"
    kill -0 "$EMU_PID" 2>/dev/null || fail "$1: the emulator ended"
}

focus_screen
press F5
wait_for 10 error_box || fail "no error box after F5"
close_error_box
unchanged F5

FULL=$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+152\\+0 " { print $1; exit }')
[ -n "$FULL" ] || fail "no full-screen button in the toolbar"
xdotool mousemove --window "$FULL" 9 9 click 1
wait_for 10 error_box || fail "no error box from the toolbar's full-screen toggle"
close_error_box
unchanged "the toggle"

focus_screen
type_text "print 2+2"
press Return
wait_for 10 shows "OK, 0:1" || fail "keys did not reach the machine after the error boxes"
grep -q "X Error\|BadValue\|BadMatch" "$SCRATCH/out.log" && fail "X errors: $(cat "$SCRATCH/out.log")"
echo "PASS: no video mode: the error box, nothing else changes"
