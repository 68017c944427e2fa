#!/bin/bash
# The function keys on a running machine: F4 stops the picture (a FLASH
# cell stops blinking) and shows the play icon on the pause button, F4
# again resumes it; F11 prints the register dump; F12 resets to the boot
# screen.
. "$(dirname "$0")/lib.sh"

start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
PAUSE_BUTTON=$(xwininfo -root -tree | awk '/ 19x19\+20\+0 / { print $1; exit }')
[ -n "$PAUSE_BUTTON" ] || fail "no pause button in the toolbar"
PLAY_GREEN=$(awk -F'c #' '/^"n c #/ { sub(/".*/, "", $2); print $2 }' "$E2E_ICONS/play.xpm")
shows_play_icon() {
    xwd -silent -id "$PAUSE_BUTTON" | convert xwd:- ppm:"$SCRATCH/button.ppm" &&
        "$E2E_SCREEN" colour "$SCRATCH/button.ppm" "$PLAY_GREEN"
}
# The picture changes between two captures taken a little apart.
changing() {
    capture "$SCRATCH/a.ppm"
    sleep 0.2
    capture "$SCRATCH/b.ppm"
    ! "$E2E_SCREEN" same "$SCRATCH/a.ppm" "$SCRATCH/b.ppm"
}

focus_screen
type_text "print flash 1;2"
press Return
wait_for 10 shows "OK, 0:1" || fail "no OK report after PRINT FLASH 1;2"
wait_for 5 changing || fail "the FLASH cell does not blink"
shows_play_icon && fail "the play icon shows while running"

press F4
wait_for 5 shows_play_icon || fail "no play icon on the pause button after F4"
capture "$SCRATCH/paused.ppm"
# Watch for longer than two flash periods (33 frames each).
for i in 1 2 3 4 5 6; do
    sleep 0.3
    capture "$SCRATCH/later.ppm"
    "$E2E_SCREEN" same "$SCRATCH/paused.ppm" "$SCRATCH/later.ppm" || fail "the picture changed while paused"
done

press F4
wait_for 5 changing || fail "the FLASH cell does not blink after F4 again"
shows_play_icon && fail "the play icon still shows after resuming"

press F11
wait_for 5 grep -Eq '^PC: *[0-9a-f]+ RAM\[PC\]: *[0-9a-f]+ RAM\[PC\+1\]: *[0-9a-f]+ RAM\[PC\+2\]: *[0-9a-f]+ BC= *[0-9a-f]+ DE= *[0-9a-f]+ HL= *[0-9a-f]+ IX= *[0-9a-f]+ IY= *[0-9a-f]+ A= *[0-9A-F]+ R= *[0-9A-F]+$' "$SCRATCH/out.log" ||
    fail "F11 printed no register dump"

press F12
wait_for 20 boot_screen_shown || fail "F12 did not reset to the boot screen"
shows "2" | grep -qx "0 0" && fail "the flashing 2 survived the reset"
echo "PASS: F4 pause and resume, F11 dump, F12 reset"
