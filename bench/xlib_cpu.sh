#!/bin/bash
# What each display method costs while a program (tests/e2e/programs/
# xlib_scroll.asm) rewrites the whole bitmap every frame, and what an idle
# BASIC screen sends: the emulator under a private Xvfb at depth 24, first
# with the shared-memory image at 50 frames a second, then with the Xlib
# method, in one run. Prints CPU seconds per wall second of the emulator
# and of the X server, frames a second and X requests a frame.
# Usage: bench/xlib_cpu.sh [BUILD_DIR] [SECONDS]
BUILD=$(cd "${1:-build}" && pwd) || exit 2
SECONDS_MEASURED=${2:-10}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
export MORVELIN="$BUILD/morvelin" E2E_SCREEN="$BUILD/tests/e2e/e2e-screen" E2E_TESTROOT="$BUILD/testroot"
export E2E_ICONS="$SOURCE/icons" E2E_HEADLESS="$BUILD/morvelin-headless" E2E_PROGRAMS="$BUILD/tests/e2e/programs"
. "$SOURCE/tests/e2e/lib.sh"
. "$SOURCE/tests/e2e/xlib_lib.sh"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; } # user + system, in clock ticks
HZ=$(getconf CLK_TCK)

start_xvfb 24
program_snapshot xlib_scroll 48
export MORVELIN_X_REQUEST_LOG="$REQUEST_LOG"
for rate in 50 0; do
    write_config <<CONFIG
Mode 48
Screen_Refresh_Rate $rate
Sound 0
CONFIG
    start_emulator
    wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
    focus_screen
    sleep 1
    n=$(log_lines)
    sleep 2
    read -r requests _ _ frames <<<"$(log_sums "$n")"
    idle=$(awk -v r="$requests" -v f="$frames" 'BEGIN { printf "%.2f", f ? r / f : 0 }')
    press F3
    sleep 2
    n=$(log_lines)
    e0=$(ticks "$EMU_PID") x0=$(ticks "$XVFB_PID") t0=$(date +%s.%N)
    sleep "$SECONDS_MEASURED"
    e1=$(ticks "$EMU_PID") x1=$(ticks "$XVFB_PID") t1=$(date +%s.%N)
    read -r requests _ _ frames <<<"$(log_sums "$n")"
    awk -v m="$([ $rate = 0 ] && echo Xlib || echo shared-memory)" -v e=$((e1 - e0)) -v x=$((x1 - x0)) \
        -v hz="$HZ" -v t0="$t0" -v t1="$t1" -v r="$requests" -v f="$frames" -v idle="$idle" 'BEGIN {
        w = t1 - t0
        printf "%-13s scrolling: emulator %.3f CPU s/s, X server %.3f CPU s/s, %.1f frames/s, %.0f requests/frame; idle BASIC screen: %s requests/frame\n",
            m, e / hz / w, x / hz / w, f / w, f ? r / f : 0, idle }'
    stop_emulator
done
