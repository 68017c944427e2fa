#!/bin/bash
# The arrows and Control on each joystick, and the pointer as the Kempston
# mouse, as BASIC reads them.
#   kempston: Right + Control held read 17 on port 31; the pointer at window
#             (132, 100) reads 100 on 64479 (X) and 116 on 65503 (Y).
#   sinclair: Left and Up type 6 and 9.
#   cursor:   Left moves the edit cursor back one place.
. "$(dirname "$0")/lib.sh"
TYPE=$1

write_config <<CONFIG
Joystick_Type $TYPE
CONFIG
start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
focus_screen

# Prints an expression and waits for its result at the top left.
print_shows() { # keys typed after "print ", expected result
    type_text "cls"
    press Return
    wait_for 10 shows "OK, 0:1" || fail "no OK after CLS"
    type_text "print "
    press $1
    press Return
    wait_for 10 shows "OK, 0:1" || fail "no OK after PRINT ($1)"
    shows "$2" | grep -qx "0 0" || fail "PRINT ($1) did not show $2"
}

case "$TYPE" in
kempston)
    type_text "print in 31"
    xdotool keydown Right keydown Control_L
    press Return
    xdotool keyup Control_L keyup Right
    wait_for 10 shows "OK, 0:1" || fail "no OK after PRINT IN 31"
    shows "17" | grep -qx "0 0" || fail "Right and Control did not read 17 on port 31"

    xdotool mousemove --window "$SCREEN" 132 100
    print_shows "i n space 6 4 4 7 9" 100
    print_shows "i n space 6 5 5 0 3" 116
    ;;
sinclair)
    print_shows "Left Up" 69
    ;;
cursor)
    print_shows "1 Left 2" 21
    ;;
*) fail "unknown joystick $TYPE" ;;
esac
echo "PASS: $TYPE joystick"
