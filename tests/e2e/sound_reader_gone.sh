#!/bin/bash
# The sound goes into a FIFO whose reader quits (a pipe into a program that
# ends). The emulator says so once, closes the device, turns the sound off
# and paces itself by the clock: over the next ten seconds it takes under
# 5 % of a core (50 % in a sanitizer build) and runs within 2 frames a
# second of the clock's pace at 100 % (a frame every 19 ms: 52.6 a second),
# not flat out. The rate is read
# from the ROM's frame counter (FRAMES, 23672) in two quick snapshots (F2)
# taken ten seconds apart.
. "$(dirname "$0")/lib.sh"
FIFO="$SCRATCH/sound.fifo"
SNAP="$SCRATCH/work/snap.z80"
mkfifo "$FIFO" || fail "cannot make a FIFO"
write_config <<CONFIG
Mode 48
Sound 1
Sound_Device $FIFO
CONFIG
cat "$FIFO" >/dev/null &
READER=$!
start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
kill -0 "$READER" 2>/dev/null || fail "the FIFO's reader ended early"
kill "$READER"
wait "$READER" 2>/dev/null
wait_for 10 grep -q "Sound turned off" "$SCRATCH/out.log" || fail "no word of the device going away"
grep -q "^Unable to write to $FIFO\. Sound turned off\.$" "$SCRATCH/out.log" || fail "not the device message"
grep -q "^$FIFO: Broken pipe$" "$SCRATCH/out.log" || fail "no system error for the device"
[ "$(grep -c 'Sound turned off' "$SCRATCH/out.log")" = 1 ] || fail "the failure was reported more than once"

# FRAMES from a 48K snapshot as we save it: header 86, pages 4 and 5, then
# page 8 (0x4000-0x7FFF) after its 3-byte block header.
frames_in_snapshot() {
    local at=$((86 + 2 * 16387 + 3 + 23672 - 16384))
    od -An -tu1 -j"$at" -N3 "$SNAP" | awk '{ print $1 + 256 * $2 + 65536 * $3 }'
}
# F2, then the counter and the wall clock (ms) once the new file is there.
quick_save() {
    rm -f "$SNAP"
    press F2
    wait_for 10 test -s "$SNAP" || fail "F2 wrote no snapshot"
    echo "$(frames_in_snapshot) $(date +%s%3N)"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$EMU_PID/stat"; }

focus_screen
sleep 1
read -r f0 t0 < <(quick_save)
c0=$(cpu_ticks)
sleep 10
read -r f1 t1 < <(quick_save)
c1=$(cpu_ticks)
hz=$(getconf CLK_TCK)
rate=$(awk -v f="$((f1 - f0))" -v t="$((t1 - t0))" 'BEGIN { printf "%.1f", f * 1000 / t }')
cpu=$(awk -v c="$((c1 - c0))" -v hz="$hz" -v t="$((t1 - t0))" 'BEGIN { printf "%.1f", c * 100000 / hz / t }')
awk -v r="$rate" 'BEGIN { exit !(r >= 1000 / 19 - 2 && r <= 1000 / 19 + 2) }' ||
    fail "$rate frames a second after the reader went away ($cpu % of a core)"
# A sanitizer build spends about ten times as long on each frame.
limit=5
ldd "$MORVELIN" 2>/dev/null | grep -q libasan && limit=50
awk -v c="$cpu" -v l="$limit" 'BEGIN { exit !(c < l) }' ||
    fail "$cpu % of a core after the reader went away ($rate frames a second)"
kill -0 "$EMU_PID" || fail "the emulator ended"
echo "PASS: sound reader gone: $rate frames a second, $cpu % of a core"
