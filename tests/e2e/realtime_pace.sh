#!/bin/bash
# The headless runner's real-time pace follows the emulator speed: over 10 s
# of wall time, 5, 50 and 100 frames a second at 10, 100 and 200 % (within
# 2 %). With "fast", a 70 MHz clock at 200 % with the picture drawn keeps
# up: at least 100 frames a second (98 % of the pace it asks for). No X
# server: the runner only.
set -u
CASE=${1:-pace}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/morvelin-pace.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT

# Runs the frames and prints the frames per wall second.
fps() {
    local frames=$1; shift
    local t0 t1
    t0=$(date +%s%N)
    env -C "$E2E_TESTROOT" "$E2E_HEADLESS" --model 48 --realtime --frames "$frames" \
        --screenshot "$SCRATCH/$frames.ppm" "$@" || { echo "FAIL: the runner failed"; return 1; }
    t1=$(date +%s%N)
    awk -v f="$frames" -v ns=$((t1 - t0)) 'BEGIN { printf "%.2f\n", f / (ns / 1e9) }'
}
# Whether a figure is within 2 % of the goal, or at least the goal with "min".
near() { awk -v v="$1" -v g="$2" 'BEGIN { exit !(v >= g * 0.98 && v <= g * 1.02) }'; }
at_least() { awk -v v="$1" -v g="$2" 'BEGIN { exit !(v >= g * 0.98) }'; }

status=0
case "$CASE" in
pace)
    # The three runs side by side: 10 s in all.
    fps 50 --speed 10 >"$SCRATCH/10" &
    fps 500 --speed 100 >"$SCRATCH/100" &
    fps 1000 --speed 200 >"$SCRATCH/200" &
    wait
    for s in "10 5" "100 50" "200 100"; do
        set -- $s
        got=$(cat "$SCRATCH/$1")
        echo "speed $1 %: $got frames a second (goal $2)"
        near "$got" "$2" || { echo "FAIL: speed $1 % runs $got frames a second, not $2"; status=1; }
    done
    ;;
fast)
    got=$(fps 1000 --speed 200 --clock 700)
    echo "70 MHz at 200 %: $got frames a second"
    at_least "$got" 100 || { echo "FAIL: 70 MHz at 200 % runs $got frames a second, below 100"; status=1; }
    ;;
esac
[ $status = 0 ] && echo "PASS: the real-time pace follows the speed ($CASE)"
exit $status
