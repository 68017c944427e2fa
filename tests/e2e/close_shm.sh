#!/bin/bash
# The frame image lives in a shared-memory segment that only its user may
# touch and that is already marked for removal while the program runs, so
# nothing is left once the program and the server are gone; closing the
# window as a window manager does ends the program with status 0.
. "$(dirname "$0")/lib.sh"
DEPTH=$1

segment_exists() { ipcs -m | awk -v id="$1" '$2 == id { found = 1 } END { exit !found }'; }

start_xvfb "$DEPTH"
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

segments=$(ipcs -m -p | awk -v pid="$EMU_PID" '$3 == pid { print $1 }')
[ -n "$segments" ] || fail "no shared-memory segment created by the emulator"
for id in $segments; do
    info=$(ipcs -m -i "$id")
    echo "$info" | grep -q "access_perms=0600" || fail "segment $id is not private: $info"
    # 01000 is SHM_DEST: removed as soon as the last process detaches.
    echo "$info" | grep -q "mode=01600" || fail "segment $id is not marked for removal: $info"
done

"$E2E_SCREEN" close "$WINDOW" || fail "could not ask the window to close"
wait_exit
[ "$EMU_STATUS" = 0 ] || fail "exit status $EMU_STATUS after the window was closed"
grep -q "^Exiting...$" "$SCRATCH/out.log" || fail "the exit handler did not run"
# Once the server has gone too, nothing is left behind.
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=""
for id in $segments; do
    wait_for 10 not segment_exists "$id" || fail "segment $id outlived the program and the server"
done
echo "PASS: private shared memory and window close at depth $DEPTH"
