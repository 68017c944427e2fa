#!/bin/bash
# What an idle window costs: the 48K machine at 100 % speed without sound,
# showing the BASIC boot screen, under a private Xvfb at depth 24, against
# Debian's fuse-emulator-sdl (run as a black box) doing the same in the same
# run. Repetitions alternate between them; for each program prints the
# median CPU share of a core of the emulator (its threads' run time from
# /proc/PID/task/*/schedstat, and utime+stime from /proc/PID/stat, which
# counts in 10 ms ticks) and of its X server, then the system calls a second
# over a shorter strace -c -f window (a separate run, as strace slows what
# it watches), with the most frequent calls. Fuse runs at 50 frames a
# second; our pacing (a frame every 19 ms) at about 52.6.
# Usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS] [REPETITIONS] [STRACE_SECONDS]
# BUILD_DIR is a test build (its testroot and screen checker are used); the
# emulator measured is BUILD_DIR/morvelin unless MORVELIN_IDLE names another
# (a release build), and MORVELIN_BEFORE may name a second one to compare
# (a build of an earlier commit), shown as "before".
# Needs fuse-emulator-sdl, strace and what the window tests need.
BUILD=$(cd "${1:-build}" && pwd) || exit 2
MEASURED=${2:-30}
REPETITIONS=${3:-3}
TRACED=${4:-10}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
export MORVELIN="${MORVELIN_IDLE:-$BUILD/morvelin}" E2E_SCREEN="$BUILD/tests/e2e/e2e-screen" E2E_TESTROOT="$BUILD/testroot"
export E2E_ICONS="$SOURCE/icons"
. "$SOURCE/tests/e2e/lib.sh"

FUSE=$(command -v fuse-sdl) || { echo "fuse-sdl is missing: apt-get install fuse-emulator-sdl"; exit 2; }
command -v strace >/dev/null || { echo "strace is missing: apt-get install strace"; exit 2; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; } # user + system, in clock ticks
runtime() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.0f\n", ns }'; }
OURS=$MORVELIN
CONTESTANTS="ours fuse"
[ -n "${MORVELIN_BEFORE:-}" ] && CONTESTANTS="ours before fuse"
HZ=$(getconf CLK_TCK)
FUSE_PID=""
trap 'if [ -n "$FUSE_PID" ]; then kill -KILL "$FUSE_PID" 2>/dev/null; wait "$FUSE_PID" 2>/dev/null; fi; cleanup' EXIT

start_xvfb 24 2>/dev/null
write_config <<CONFIG
Mode 48
Screen_Refresh_Rate 50
Sound 0
CONFIG

# Starts one of the two; sets PID to it once its screen shows the boot text.
start_ours() {
    start_emulator
    wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
    PID=$EMU_PID
}
stop_ours() { kill "$EMU_PID" 2>/dev/null; wait "$EMU_PID" 2>/dev/null; EMU_PID=""; }
start_before() { MORVELIN=$MORVELIN_BEFORE start_ours; MORVELIN=$OURS; }
stop_before() { stop_ours; }
start_fuse() {
    mkdir -p "$SCRATCH/fuse-home"
    # Fuse ignores SIGTERM; it gets SIGKILL by its process id.
    HOME="$SCRATCH/fuse-home" SDL_AUDIODRIVER=dummy "$FUSE" --machine 48 --rom-48 "$ROM" --no-sound \
        --no-confirm-actions >"$SCRATCH/fuse.log" 2>&1 &
    FUSE_PID=$!
    wait_for 15 xdotool search --onlyvisible --pid "$FUSE_PID" || fail "no Fuse window: $(cat "$SCRATCH/fuse.log")"
    sleep 3 # the boot screen is drawn
    PID=$FUSE_PID
}
stop_fuse() { kill -KILL "$FUSE_PID" 2>/dev/null; wait "$FUSE_PID" 2>/dev/null; FUSE_PID=""; }

# One measurement: prints the emulator's and the server's shares of a core
# in per cent by run time, then the emulator's by ticks.
measure() {
    sleep 2
    local e0 x0 k0 t0 e1 x1 k1 t1
    e0=$(runtime "$PID") x0=$(runtime "$XVFB_PID") k0=$(ticks "$PID") t0=$(date +%s.%N)
    sleep "$MEASURED"
    e1=$(runtime "$PID") x1=$(runtime "$XVFB_PID") k1=$(ticks "$PID") t1=$(date +%s.%N)
    awk -v e=$((e1 - e0)) -v x=$((x1 - x0)) -v k=$((k1 - k0)) -v hz="$HZ" -v t0="$t0" -v t1="$t1" \
        'BEGIN { w = t1 - t0; printf "%.3f %.3f %.3f\n", 100 * e / 1e9 / w, 100 * x / 1e9 / w, 100 * k / hz / w }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for ((i = 1; i <= REPETITIONS; i++)); do
    for who in $CONTESTANTS; do
        "start_$who"
        read -r e x k <<<"$(measure)"
        "stop_$who"
        echo "$who $e $x $k" >>"$SCRATCH/shares"
        echo "run $i $who: emulator $e % (by ticks $k %), X server $x %"
    done
done
for who in $CONTESTANTS; do
    e=$(awk -v w=$who '$1 == w { print $2 }' "$SCRATCH/shares" | median)
    x=$(awk -v w=$who '$1 == w { print $3 }' "$SCRATCH/shares" | median)
    k=$(awk -v w=$who '$1 == w { print $4 }' "$SCRATCH/shares" | median)
    echo "median $who: emulator $e % of a core (by ticks $k %), X server $x % ($MEASURED s, $REPETITIONS runs)"
done
# Each against Fuse: the emulator alone, and the emulator with its X server.
for who in $CONTESTANTS; do
    [ "$who" = fuse ] && continue
    e=$(awk -v w=$who '$1 == w { print $2 }' "$SCRATCH/shares" | median)
    t=$(awk -v w=$who '$1 == w { print $2 + $3 }' "$SCRATCH/shares" | median)
    fe=$(awk '$1 == "fuse" { print $2 }' "$SCRATCH/shares" | median)
    ft=$(awk '$1 == "fuse" { print $2 + $3 }' "$SCRATCH/shares" | median)
    awk -v w=$who -v e="$e" -v t="$t" -v fe="$fe" -v ft="$ft" \
        'BEGIN { printf "%s/fuse: emulator %.2f, emulator with X server %.2f\n", w, (fe > 0 ? e / fe : 0), (ft > 0 ? t / ft : 0) }'
done

# System calls, counted by strace over its own window.
for who in $CONTESTANTS; do
    "start_$who"
    sleep 2
    timeout -s INT "$TRACED" strace -c -f -p "$PID" -o "$SCRATCH/strace.$who" >/dev/null 2>&1
    "stop_$who"
    # strace -c rows: % time, seconds, usecs/call, calls, [errors,] syscall.
    awk '$1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" { print $NF, $4, (NF == 6 ? $5 : 0) }' \
        "$SCRATCH/strace.$who" | sort -k2,2nr >"$SCRATCH/calls.$who"
    awk -v who="$who" -v s="$TRACED" '
        { total += $2; if (NR <= 6) top = top sprintf(" %s %.1f/s%s", $1, $2 / s, $3 ? " (" $3 " failed)" : "") }
        END { printf "%s: %.1f system calls a second (%.2f per 1/50 s):%s\n", who, total / s, total / s / 50, top }' \
        "$SCRATCH/calls.$who"
done
