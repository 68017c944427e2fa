#!/bin/bash
# A file named on the command line opens as a user would open it, with no
# key pressed:
#   tap48    a BASIC tape on the 48K: the tape is read, LOAD "" typed, and
#            the program runs (green border, its word on the screen);
#   tap128   the same on the 128K model;
#   z80      a snapshot of a running program starts in its saved state;
#   unknown  a file of no known kind gives the error box, then the usual
#            boot screen.
. "$(dirname "$0")/lib.sh"
WAY=${1:?tap48, tap128, z80 or unknown}

start_xvfb 24
border_is() {
    capture "$SCRATCH/border.ppm" && [ "$("$E2E_SCREEN" border "$SCRATCH/border.ppm")" = "$1" ]
}
case "$WAY" in
tap48 | tap128)
    printf '10 BORDER 4\n20 PRINT "TAPEOK"\n' >"$SCRATCH/prog.bas"
    zmakebas -a 10 -n prog -o "$SCRATCH/prog.tap" "$SCRATCH/prog.bas" || fail "zmakebas failed"
    [ "$WAY" = tap48 ] && MODE=48 || MODE=128
    write_config <<<"Mode $MODE"
    EMU_ARGS=("$SCRATCH/prog.tap")
    start_emulator
    wait_for 30 shows TAPEOK || fail "the tape given on the command line did not load and run"
    border_is 4 || fail "the program's green border is missing"
    ;;
z80)
    # A snapshot of OpenSE BASIC after BORDER 2 and a PRINT, made by the runner.
    env -C "$E2E_TESTROOT" "$E2E_HEADLESS" --model 48 --frames 300 \
        --type-at '100:border 2\n' --type-at '180:print "SNAPOK"\n' \
        --save-snapshot "$SCRATCH/state.z80" >"$SCRATCH/headless.log" 2>&1 ||
        fail "the runner could not make the snapshot: $(cat "$SCRATCH/headless.log")"
    EMU_ARGS=("$SCRATCH/state.z80")
    start_emulator
    wait_for 20 shows SNAPOK || fail "the snapshot on the command line did not start in its state"
    border_is 2 || fail "the snapshot's red border is missing"
    boot_screen_shown && fail "the boot screen shows instead of the snapshot"
    ;;
unknown)
    echo "just some notes" >"$SCRATCH/notes.txt"
    EMU_ARGS=("$SCRATCH/notes.txt")
    start_emulator
    wait_for 10 xdotool search --onlyvisible --name '^Error$' || fail "no error box for notes.txt"
    wait_for 20 boot_screen_shown || fail "no boot screen after the error box"
    ;;
esac
kill -0 "$EMU_PID" || fail "the emulator ended"
echo "PASS: $WAY on the command line"
