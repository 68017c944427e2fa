#!/bin/bash
# The real-tape input in the window with a FIFO as the capture device, fed
# at the real rate by a writer (the sound of a zmakebas tape from tape2wav
# and sox):
#   recovery          " Tape Recovery Tool " on: the level meter shows a
#                     framed bar while the signal comes; off: the meter is
#                     clear; LOAD "" then loads the recovered blocks (trap).
#   direct_recording  " Direct Recording " on, the signal, off: its block
#                     plays through the ROM's loader.
#   direct_tape       the toolbar's Direct Tape on after LOAD "": the ROM
#                     loads from the recorder.
#   quit              F10 and " Yes " while the recovery waits in a read
#                     (its writer sends nothing): the program ends at once
#                     with status 0.
#   missing           a device that is not there: each of the three toggles
#                     shows the error box and springs back (a second click
#                     shows the box again).
. "$(dirname "$0")/lib.sh"
WAY=$1

printf '10 PRINT "HELLO"\n20 GOTO 10\n' >"$SCRATCH/p.bas"
zmakebas -a 10 -n hello -o "$SCRATCH/hello.tap" "$SCRATCH/p.bas" || fail "zmakebas failed"
tape2wav -r 22050 "$SCRATCH/hello.tap" "$SCRATCH/h22.wav" || fail "tape2wav failed"
tape2wav -r 44100 "$SCRATCH/hello.tap" "$SCRATCH/h44.wav" || fail "tape2wav failed"
sox -D "$SCRATCH/h22.wav" -t raw -e unsigned -b 16 -c 2 -r 22050 "$SCRATCH/rec16.raw" || fail "sox failed"
sox -D "$SCRATCH/h44.wav" -t raw -e unsigned -b 8 -c 1 -r 44100 "$SCRATCH/rec8.raw" || fail "sox failed"

DEVICE="$SCRATCH/rec.fifo"
if [ "$WAY" = missing ]; then DEVICE="$SCRATCH/no-such-device"; else mkfifo "$DEVICE" || fail "no FIFO"; fi
write_config <<CONFIG
Mode 48
Sound 0
Sound_Device_RealTape_Rec $DEVICE
CONFIG
start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

shown() { xdotool search --onlyvisible --name "^$1\$"; }
click() { xdotool mousemove --window "$1" "${2:-8}" "${3:-8}" click 1; }
# The toolbar's buttons from the left: id on each line.
toolbar() { xwininfo -root -tree | awk '/ 19x19\+[0-9]+\+0 / { split($0, g, "+"); print g[2] + 0, $1 }' | sort -n | awk '{ print $2 }'; }
TAPE_BUTTON=$(toolbar | sed -n 6p)
DIRECT_TAPE=$(toolbar | sed -n 10p)
[ -n "$DIRECT_TAPE" ] || fail "no Direct Tape button"
click "$TAPE_BUTTON" 9 9
wait_for 10 shown VirtualTape_main || fail "the tape window did not show"
TAPE=$(shown VirtualTape_main | head -n1)
xdotool windowmove --sync "$TAPE" 0 300
children() {
    xwininfo -children -id "$1" | awk '/^ +0x/ { print $1 }' | while read -r w; do
        xwininfo -id "$w" | awk -v w="$w" '/Absolute upper-left X/ { x = $4 } /Width/ { print w, $2, x }'
    done | sort -k3 -n
}
row_with() {
    xwininfo -tree -id "$1" | awk -v n="$2" '
        match($0, /0x[0-9a-f]+/) { id = substr($0, RSTART, RLENGTH) }
        / [0-9]+ children?:/ { split($0, f, " "); if (f[1] + 0 == n) print id }' | while read -r w; do
        xwininfo -id "$w" | awk -v w="$w" '/Absolute upper-left Y/ { print $4, w }'
    done | sort -n | awk 'NR == 1 { print $2 }'
}
nth() { children "$1" | awk -v k="$2" 'NR == k { print $1 }'; }
CAPTURES=$(row_with "$TAPE" 5)
RECOVERY=$(nth "$CAPTURES" 1)
DIRECT_REC=$(nth "$CAPTURES" 2)
METER=$(nth "$CAPTURES" 5)
[ -n "$RECOVERY" ] && [ -n "$METER" ] || fail "no capture toggles or meter in the tape window"

# Pixels of the meter in a colour (rrggbb).
meter_pixels() {
    xwd -silent -id "$METER" | convert xwd:- txt:- | grep -ci "#$1"
}
feed() { "$E2E_PACED_WRITER" "$1" "$2" "$3" "$DEVICE" & WRITER=$!; }
load() {
    focus_screen
    press l o a d space apostrophe apostrophe Return
}
error_box_then_close() {
    wait_for 10 shown Error || fail "no error box for the missing device ($1)"
    xdotool windowfocus --sync "$(shown Error | head -n1)"
    press Return
    wait_for 10 not shown Error || fail "the error box stayed"
}

case "$WAY" in
recovery)
    click "$RECOVERY"
    feed 88200 8820 "$SCRATCH/rec16.raw"
    sleep 3
    # A level is shown: the black frame and a bar in one of the level colours.
    wait_for 5 test "$(meter_pixels 000000)" -gt 0 || fail "no meter frame while the signal comes"
    [ "$(meter_pixels 0000C8) $(meter_pixels 7F7F7F) $(meter_pixels FF0000)" != "0 0 0" ] ||
        fail "no level bar in the meter"
    wait "$WRITER" || fail "the writer failed"
    sleep 1
    click "$RECOVERY"
    sleep 0.5
    [ "$(meter_pixels 000000)" = 0 ] || fail "the meter was not cleared"
    load
    wait_for 15 shows HELLO || fail "the recovered blocks did not load"
    ;;
direct_recording)
    click "$DIRECT_REC"
    feed 44100 4410 "$SCRATCH/rec8.raw"
    wait "$WRITER" || fail "the writer failed"
    sleep 0.5
    click "$DIRECT_REC"
    load
    # The direct recording is no block for the trap: the ROM reads its signal.
    wait_for 60 shows HELLO || fail "the direct recording did not load through the ROM"
    ;;
direct_tape)
    load
    click "$DIRECT_TAPE" 9 9
    feed 44100 4410 "$SCRATCH/rec8.raw"
    wait_for 30 shows HELLO || fail "the ROM did not load from the recorder"
    wait "$WRITER" || fail "the writer failed"
    click "$DIRECT_TAPE" 9 9
    ;;
quit)
    click "$RECOVERY"
    sleep 100 >"$DEVICE" & # a writer that is there and sends nothing
    IDLE=$!
    sleep 1
    focus_screen
    quit_with_f10
    kill "$IDLE" 2>/dev/null
    [ "$EMU_STATUS" = 0 ] || fail "the program ended with status $EMU_STATUS"
    grep -q "^Exiting...$" "$SCRATCH/out.log" || fail "the exit handler did not run"
    ;;
missing)
    for toggle in "$RECOVERY" "$DIRECT_REC" "$DIRECT_TAPE"; do
        for attempt in 1 2; do # the second click finds the toggle off again
            click "$toggle" 9 9
            error_box_then_close "$toggle, attempt $attempt"
        done
    done
    [ "$(grep -c "^$DEVICE: No such file or directory\$\|^default: " "$SCRATCH/out.log")" -ge 1 ] ||
        fail "no system error for the device"
    ;;
*) fail "unknown way $WAY" ;;
esac
echo "PASS: real tape, $WAY"
