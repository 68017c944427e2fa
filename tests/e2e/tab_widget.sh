#!/bin/bash
# The XmTab widget in its own test program under a private Xvfb:
#   check   every behaviour case (clicks through XTest, callbacks, geometry, pixels)
#   loop    a create/use/destroy loop, so that a sanitizer build sees every
#           copied label freed and nothing used after it was freed
# Unlike the emulator's, this program leaves nothing of the toolkit's
# unreachable at its exit: a sanitizer build checks it for leaks too.
. "$(dirname "$0")/lib.sh"
MODE=${1:?check or loop}
DEPTH=${2:-24} # 8 is PseudoColor: the shadow colours are allocated cells
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=1"
start_xvfb "$DEPTH"
case "$MODE" in
check) "$E2E_TAB" check || fail "widget cases failed" ;;
loop) "$E2E_TAB" loop 150 || fail "the create/destroy loop failed" ;;
*) fail "unknown mode $MODE" ;;
esac
echo "PASS: tab widget $MODE at depth $DEPTH"
