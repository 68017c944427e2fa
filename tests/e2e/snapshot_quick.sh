#!/bin/bash
# The quick snapshot keys in the window. F3 before any save finds no
# snap.z80: an error box, and the machine goes on as it was. A BASIC program
# that counts on the screen is typed and run, paused, saved with F2 into
# snap.z80 in the working directory, and the machine reset with F12; F3
# brings the program back and it counts on from where it was saved.
. "$(dirname "$0")/lib.sh"

start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
focus_screen
SNAP="$SCRATCH/work/snap.z80"
PAUSE_BUTTON=$(xwininfo -root -tree | awk '/ 19x19\+20\+0 / { print $1; exit }')
[ -n "$PAUSE_BUTTON" ] || fail "no pause button in the toolbar"
PLAY_GREEN=$(awk -F'c #' '/^"n c #/ { sub(/".*/, "", $2); print $2 }' "$E2E_ICONS/play.xpm")
shows_play_icon() {
    xwd -silent -id "$PAUSE_BUTTON" | convert xwd:- ppm:"$SCRATCH/button.ppm" &&
        "$E2E_SCREEN" colour "$SCRATCH/button.ppm" "$PLAY_GREEN"
}

# Types BASIC, with "=" (SYMBOL SHIFT + L) besides what type_text knows.
type_basic() {
    local rest=$1 part
    while [ -n "$rest" ]; do
        part=${rest%%=*}
        [ -n "$part" ] && type_text "$part"
        [ "$part" = "$rest" ] && break
        press Alt_L+l
        rest=${rest#*=}
    done
}

border_is() {
    capture "$SCRATCH/border.ppm" && [ "$("$E2E_SCREEN" border "$SCRATCH/border.ppm")" = "$1" ]
}

# The number the program printed at the top left ("" for none).
counter() {
    capture "$SCRATCH/counter.ppm" || return 1
    local d digits=()
    for d in 0 1 2 3 4 5 6 7 8 9; do
        while read -r row col; do
            [ "$row" = 0 ] && digits[col]=$d
        done < <("$E2E_SCREEN" find "$SCRATCH/counter.ppm" "$ROM" "$d")
    done
    local n="" col=0
    while [ -n "${digits[col]:-}" ]; do n+=${digits[col]}; col=$((col + 1)); done
    echo "$n"
}
counter_above() { local n; n=$(counter) && [ -n "$n" ] && [ "$n" -gt "$1" ]; }

error_box() { xdotool search --onlyvisible --name '^Error$'; }
# Confirms the error box and gives the keys back to the screen.
close_error_box() {
    xdotool windowfocus --sync "$(error_box | head -n1)" || fail "cannot focus the error box"
    press Return
    wait_for 5 not error_box || fail "the error box stayed"
    focus_screen
}

# F3 with nothing saved: the box says so and the machine is left alone.
press F3
wait_for 10 error_box || fail "no error box from F3 without $SNAP"
close_error_box
[ -e "$SNAP" ] && fail "F3 created $SNAP"
boot_screen_shown || fail "F3 without a snapshot changed the screen"
border_is 7 || fail "F3 without a snapshot changed the border"
grep -q '^\.z80' "$SCRATCH/out.log" && fail "F3 without a snapshot reported a load"

for line in "5 let n=0" "10 border 1" "20 print at 0,0;n" "30 let n=n+1" "40 goto 10"; do
    type_basic "$line"
    press Return
done
type_text "run"
press Return
wait_for 10 border_is 1 || fail "the program did not turn the border blue"
wait_for 20 counter_above 200 || fail "the program does not count on the screen"

press F4
wait_for 5 shows_play_icon || fail "F4 did not pause"
saved=$(counter)
press F2
wait_for 10 test -s "$SNAP" || fail "F2 wrote no $SNAP"
[ "$(stat -c %s "$SNAP")" = 131182 ] || fail "$SNAP is $(stat -c %s "$SNAP") bytes, not a 128K snapshot"

press F12
wait_for 20 boot_screen_shown || fail "F12 did not reset to the boot screen"
border_is 7 || fail "the border stayed blue after the reset"

press F3
wait_for 10 border_is 1 || fail "F3 did not bring the blue border back"
not error_box || fail "F3 with $SNAP showed an error box"
grep -qx '\.z80 v3 128k' "$SCRATCH/out.log" || fail "F3 printed no loader line"
boot_screen_shown && fail "the boot screen is still there after F3"
after=$(counter)
[ -n "$after" ] && [ "$after" -ge "$saved" ] || fail "the counter is '$after' after F3, saved at $saved"
wait_for 10 counter_above "$after" || fail "the program does not count on after F3"
shows_play_icon && fail "the machine stays paused after F3"
echo "PASS: F3 without a file, F2 saves, F12 resets, F3 resumes the program"
