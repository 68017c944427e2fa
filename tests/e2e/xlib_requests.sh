#!/bin/bash
# What the Xlib refresh method sends, counted from the emulator's request
# log (MORVELIN_X_REQUEST_LOG, one line a frame), on the 48K:
#   - an idle BASIC screen: no request except in the frames that redraw
#     the FLASH cells (twice in 33 frames);
#   - programs/xlib_steps.asm, one change a space: POKE 16384,255 draws 8
#     points and nothing else, the same POKE again nothing; a new attribute
#     redraws its cell (64 points, nothing changes outside it), the same
#     attribute again nothing; BORDER 2 fills the four rectangles; two
#     border changes within 50 ms end with the second colour; an idle
#     program without FLASH cells sends nothing;
#   - the window unmapped and mapped again is repainted as it was.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/xlib_lib.sh"

start_xvfb 24
program_snapshot xlib_steps 48
write_config <<CONFIG
Mode 48
Screen_Refresh_Rate 0
Sound 0
CONFIG
export MORVELIN_X_REQUEST_LOG="$REQUEST_LOG"
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
focus_screen
type_text "print 2+2"
press Return
wait_for 10 shows "OK, 0:1" || fail "no OK report after PRINT 2+2"
press Return # back to the editor
sleep 0.5

# The idle BASIC editor, over 66 frames or more.
n=$(log_lines)
sleep 1.5
busy=$(tail -n +"$((n + 1))" "$REQUEST_LOG" | awk '$2 > 0 { b++ } END { print b + 0 }')
read -r requests points rects frames <<<"$(log_sums "$n")"
[ "$frames" -ge 66 ] || fail "only $frames frames in 1.5 s"
[ "$busy" -le $((frames * 2 / 33 + 2)) ] || fail "$busy of $frames idle frames sent requests"
echo "idle BASIC screen: $requests requests in $frames frames ($busy frames with any)"

press F3
sleep 1
[ "$(capture "$SCRATCH/white.ppm"; "$E2E_SCREEN" border "$SCRATCH/white.ppm")" = 7 ] || fail "no white screen after F3"

# One step: a space, then the sums of what it drew. Sets REQUESTS POINTS RECTS.
step() {
    local n
    n=$(log_lines)
    press space
    sleep 0.6
    read -r REQUESTS POINTS RECTS _ <<<"$(log_sums "$n")"
}
expect() { # what why: "points rects" as drawn by the step
    [ "$POINTS $RECTS" = "$1" ] || fail "$2: drew $POINTS points and $RECTS rectangles, not $1"
}

capture "$SCRATCH/before.ppm"
step
expect "8 0" "POKE 16384,255"
[ "$REQUESTS" -ge 1 ] && [ "$REQUESTS" -le 2 ] || fail "POKE 16384,255 took $REQUESTS requests"
step
expect "0 0" "the same POKE again"
[ "$REQUESTS" = 0 ] || fail "the same POKE again sent $REQUESTS requests"
capture "$SCRATCH/poked.ppm"
changed=$(convert "$SCRATCH/before.ppm" "$SCRATCH/poked.ppm" -compose difference -composite -format '%@' info:)
[ "$changed" = "8x1+32+24" ] || fail "POKE 16384,255 changed $changed, not the top left 8 pixels"
step
expect "64 0" "a new attribute"
capture "$SCRATCH/attr.ppm"
changed=$(convert "$SCRATCH/poked.ppm" "$SCRATCH/attr.ppm" -compose difference -composite -format '%@' info:)
[ "$changed" = "8x8+32+24" ] || fail "the new attribute changed $changed, not its cell"
step
expect "0 0" "the same attribute again"
[ "$REQUESTS" = 0 ] || fail "the same attribute again sent $REQUESTS requests"
step
expect "0 4" "BORDER 2"
capture "$SCRATCH/red.ppm"
[ "$("$E2E_SCREEN" border "$SCRATCH/red.ppm")" = 2 ] || fail "the border is not red after BORDER 2"
step
expect "0 8" "BORDER 6 and at once BORDER 3 (the second held back, then drawn)"
capture "$SCRATCH/last.ppm"
[ "$("$E2E_SCREEN" border "$SCRATCH/last.ppm")" = 3 ] || fail "the border is not magenta after BORDER 6 and BORDER 3"

n=$(log_lines)
sleep 1
read -r requests _ _ frames <<<"$(log_sums "$n")"
[ "$requests" = 0 ] || fail "$requests requests in $frames frames of an idle screen without FLASH"

xdotool windowunmap --sync "$WINDOW"
sleep 0.3
n=$(log_lines)
xdotool windowmap --sync "$WINDOW"
sleep 0.5
read -r requests points rects _ <<<"$(log_sums "$n")"
[ "$points" -ge 49152 ] && [ "$rects" -ge 4 ] || fail "the expose repainted $points points and $rects rectangles"
capture "$SCRATCH/mapped.ppm"
"$E2E_SCREEN" same "$SCRATCH/last.ppm" "$SCRATCH/mapped.ppm" || fail "the picture after the expose is not the one before"
echo "PASS: Xlib mode draws only what changed"
