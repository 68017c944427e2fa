#!/bin/bash
# Direct Tape paced by the recorder: a writer feeds ten seconds of a tape's
# sound (8-bit mono at 44,100 Hz, made by tape2wav and sox) into a FIFO at
# the real rate, and the runner reads it as Direct Tape does, a frame of
# 882 samples at a time: it runs 50 frames a second, within 1 %.
. "$(dirname "$0")/lib.sh"
printf '10 PRINT "HELLO"\n20 GOTO 10\n' >"$SCRATCH/p.bas"
zmakebas -a 10 -n hello -o "$SCRATCH/hello.tap" "$SCRATCH/p.bas" || fail "zmakebas failed"
tape2wav "$SCRATCH/hello.tap" "$SCRATCH/hello.wav" || fail "tape2wav failed"
sox -D "$SCRATCH/hello.wav" -t raw -e unsigned -b 8 -c 1 -r 44100 "$SCRATCH/hello.raw" || fail "sox failed"
# Exactly ten seconds: the tape, then silence.
{ cat "$SCRATCH/hello.raw"; head -c 441000 /dev/zero; } | head -c 441000 >"$SCRATCH/ten.raw"
mkfifo "$SCRATCH/rec.fifo" || fail "cannot make a FIFO"
"$E2E_PACED_WRITER" 44100 4410 "$SCRATCH/ten.raw" "$SCRATCH/rec.fifo" &
WRITER=$!
(cd "$E2E_TESTROOT" && "$E2E_HEADLESS" --model 48 --direct-tape "$SCRATCH/rec.fifo") >"$SCRATCH/out.log" 2>&1 ||
    fail "the runner failed"
wait "$WRITER" || fail "the writer failed"
read -r frames seconds < <(awk '/^direct tape:/ { print $3, $6 }' "$SCRATCH/out.log")
[ -n "$frames" ] || fail "no frame count"
rate=$(awk -v f="$frames" -v s="$seconds" 'BEGIN { printf "%.2f", f / s }')
awk -v r="$rate" 'BEGIN { exit !(r >= 49.5 && r <= 50.5) }' || fail "$frames frames in $seconds s: $rate a second"
echo "PASS: $frames frames in $seconds s, $rate a second, as the recorder fed them"
