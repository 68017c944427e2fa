#!/bin/bash
# The shared-memory picture at 50 frames a second sends a frame to the
# server only when it differs from the one shown last (counted from the
# emulator's request log, MORVELIN_X_REQUEST_LOG, one line a frame), and
# loses no change by it:
#   - an idle BASIC screen with a FLASH cell: only the frames where the
#     FLASH turns send anything (twice in 33 frames), and both of its
#     phases reach the window;
#   - paused, the window unmapped and mapped again shows the same picture;
#   - a border change made while the window is unmapped shows once it is
#     mapped again, although no frame after it differs;
#   - paused (no frames, the toolkit waits), SIGTERM ends the program.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/xlib_lib.sh"

start_xvfb 24
write_config <<CONFIG
Mode 48
Screen_Refresh_Rate 50
Sound 0
CONFIG
export MORVELIN_X_REQUEST_LOG="$REQUEST_LOG"
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
focus_screen
type_text "print flash 1;"
press Alt_L+p # "
type_text "x"
press Alt_L+p
press Return
wait_for 10 shows "OK, 0:1" || fail "no OK report after PRINT FLASH 1"
sleep 0.5

n=$(log_lines)
sleep 1.5
busy=$(tail -n +"$((n + 1))" "$REQUEST_LOG" | awk '$2 > 0 { b++ } END { print b + 0 }')
read -r requests _ _ frames <<<"$(log_sums "$n")"
[ "$frames" -ge 66 ] || fail "only $frames frames in 1.5 s"
[ "$busy" -le $((frames * 2 / 33 + 2)) ] || fail "$busy of $frames idle frames sent requests"
[ "$busy" -ge 2 ] || fail "the FLASH was not sent: $busy of $frames frames sent requests"
echo "idle BASIC screen: $requests requests in $frames frames ($busy frames with any)"
[ "$(pictures flash | wc -l)" = 2 ] || fail "the window did not show both FLASH phases"

press F4
sleep 0.3
capture "$SCRATCH/paused.ppm"
xdotool windowunmap --sync "$WINDOW"
sleep 0.3
xdotool windowmap --sync "$WINDOW"
sleep 0.3
capture "$SCRATCH/remapped.ppm"
"$E2E_SCREEN" same "$SCRATCH/paused.ppm" "$SCRATCH/remapped.ppm" || fail "the paused picture was not repainted after a map"
focus_screen
press F4

# CLS, PAUSE 100 (two seconds), then the border turns red while the window
# is away; nothing changes after it.
press Return # the editor back
type_text "cls"
press Alt_L+z # :
type_text "pause 100"
press Alt_L+z
type_text "border 2"
xdotool keydown Return sleep 0.1 keyup Return windowunmap --sync "$WINDOW"
sleep 3.5
xdotool windowmap --sync "$WINDOW"
sleep 0.5 # the toolkit repaints its widgets
n=$(log_lines)
capture "$SCRATCH/after.ppm"
sleep 1
border=$("$E2E_SCREEN" border "$SCRATCH/after.ppm") || fail "the border is not one colour after the map"
[ "$border" = 2 ] || fail "border is colour $border after BORDER 2 behind the unmapped window, not red"
read -r requests _ _ frames <<<"$(log_sums "$n")"
[ "$requests" -le 2 ] || fail "$requests requests in $frames unchanged frames after the map"
echo "after the map: $requests requests in $frames frames"

# Paused, the loop waits in the toolkit: SIGTERM still ends the program at once.
focus_screen
press F4
sleep 0.3
kill -TERM "$EMU_PID"
t0=$(date +%s%N)
wait_exit
[ $(($(date +%s%N) - t0)) -lt 2000000000 ] || fail "SIGTERM took more than 2 s to end the paused program"
grep -q "^Exiting...$" "$SCRATCH/out.log" || fail "SIGTERM did not leave through the exit handler"
echo "PASS: unchanged frames are not sent, no change is lost, a paused program ends on SIGTERM"
