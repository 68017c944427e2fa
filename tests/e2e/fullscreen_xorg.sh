#!/bin/bash
# Full screen for real: an Xorg server with the dummy video driver and the
# video-mode extension, started here as a plain process on a free display.
#   both:    320x240 and 640x480 mode lines, double-size window: F5 switches
#            to 320x240 with the picture's corner at the origin and the
#            pointer grabbed; the picture still takes keys; F5 brings back
#            the mode, the double size, the window position and the viewport.
#   effects: the filter on and only a 320x240 mode line: the message, and
#            full screen in single size; F10 there gives the mode back.
# Skipped (exit 77) where Xorg or its dummy driver is not installed.
. "$(dirname "$0")/lib.sh"
CASE=$1
DUMMY_DRV=/usr/lib/xorg/modules/drivers/dummy_drv.so
if ! command -v Xorg >/dev/null || [ ! -e "$DUMMY_DRV" ]; then
    echo "SKIP: Xorg with the dummy video driver is not installed (xserver-xorg-core, xserver-xorg-video-dummy)"
    exit 77
fi

# Mode lines by name, with line rates of 18-19 kHz and dot clocks above the
# driver's 11 MHz minimum: the driver adds its own
# built-in modes, which all run at 31.5 kHz or more, and the monitor's sync
# range below keeps those out.
modeline() {
    case $1 in
    800x600) echo '"800x600" 20.00 800 840 968 1056 600 601 605 628' ;;
    640x480) echo '"640x480" 15.00 640 656 752 800 480 490 492 525' ;;
    320x240) echo '"320x240" 12.00 320 336 384 640 240 245 247 262' ;;
    esac
}

# The server with only the modes named (the first is the desktop's).
start_xorg() {
    local m modes=""
    for m in "$@"; do modes="$modes \"$m\""; done
    mkdir -p "$SCRATCH/xorg.d"
    {
        echo 'Section "Device"'
        echo '    Identifier "dummy"'
        echo '    Driver "dummy"'
        echo '    VideoRam 16384'
        echo 'EndSection'
        echo 'Section "Monitor"'
        echo '    Identifier "monitor"'
        echo '    HorizSync 10-20'
        echo '    VertRefresh 5-200'
        for m in "$@"; do echo "    Modeline $(modeline "$m")"; done
        echo 'EndSection'
        echo 'Section "Screen"'
        echo '    Identifier "screen"'
        echo '    Device "dummy"'
        echo '    Monitor "monitor"'
        echo '    DefaultDepth 24'
        echo '    SubSection "Display"'
        echo '        Depth 24'
        echo "        Modes $modes"
        echo '        Virtual 800 600'
        echo '    EndSubSection'
        echo 'EndSection'
    } >"$SCRATCH/xorg.conf"
    Xorg -displayfd 3 -config "$SCRATCH/xorg.conf" -configdir "$SCRATCH/xorg.d" -noreset -nolisten tcp \
        -logfile "$SCRATCH/xorg.log" 3>"$SCRATCH/displayfd" >"$SCRATCH/xvfb.log" 2>&1 &
    XVFB_PID=$! # stopped by lib.sh's cleanup as its own server
    if ! wait_for 20 grep -q . "$SCRATCH/displayfd"; then
        echo "SKIP: Xorg with the dummy driver does not start here: $(tail -n 5 "$SCRATCH/xvfb.log")"
        exit 77
    fi
    export DISPLAY=":$(head -n1 "$SCRATCH/displayfd")"
    wait_for 10 xdpyinfo || fail "Xorg on $DISPLAY does not answer"
}

vidmode() { "$E2E_VIDMODE" "$@"; }
mode_is() { [ "$(vidmode mode)" = "$1" ]; }
origin_of() { vidmode origin "$1"; }
# The drawing area of the given size, from the window tree.
area_of_size() { xwininfo -root -tree | awk -v s="$1" '$0 ~ " " s "\\+" { print $1; exit }'; }
area_exists() { [ -n "$(area_of_size "$1")" ]; }

case "$CASE" in
both)
    start_xorg 800x600 640x480 320x240
    vidmode modes | grep -qx 320x240 || fail "the server lists no 320x240 mode: $(vidmode modes | tr '\n' ' ')"
    write_config <<CONFIG
Screen_Size 2
CONFIG
    start_emulator 640x480
    wait_for 20 boot_screen_shown || fail "no boot screen in double size"
    mode_is 800x600 || fail "the server starts in $(vidmode mode)"
    xdotool windowmove --sync "$WINDOW" 37 23
    before_window=$(origin_of "$WINDOW")
    before_viewport=$(vidmode viewport)
    window_size() { xwininfo -id "$WINDOW" | grep -E '^ *(Width|Height):' | tr -s ' \n' ' '; }
    before_size=$(window_size)
    focus_screen
    press F5
    wait_for 10 mode_is 320x240 || fail "F5: the mode is $(vidmode mode), not 320x240"
    wait_for 5 area_exists 320x240 || fail "F5: no 320x240 drawing area"
    SCREEN=$(area_of_size 320x240)
    wait_for 5 vidmode grabbed || fail "F5: the pointer is not grabbed"
    [ "$(vidmode viewport)" = "$(origin_of "$SCREEN")" ] ||
        fail "F5: the viewport $(vidmode viewport) is not at the picture's corner $(origin_of "$SCREEN")"
    # The picture is drawn again and the keys reach the machine.
    wait_for 10 boot_screen_shown || fail "full screen: no picture"
    type_text "print 3+4"
    press Return
    wait_for 10 shows "7" || fail "full screen: PRINT 3+4 did not show 7"
    press F5
    wait_for 10 mode_is 800x600 || fail "F5 again: the mode is $(vidmode mode)"
    wait_for 5 area_exists 640x480 || fail "F5 again: the double size is not back"
    SCREEN=$(area_of_size 640x480)
    wait_for 5 not vidmode grabbed || fail "F5 again: the pointer is still grabbed"
    [ "$(vidmode viewport)" = "$before_viewport" ] || fail "the viewport is $(vidmode viewport), not $before_viewport"
    wait_for 5 test "$(origin_of "$WINDOW")" = "$before_window" ||
        fail "the window is at $(origin_of "$WINDOW"), not $before_window"
    wait_for 5 test "$(window_size)" = "$before_size" || fail "the window is$(window_size), not$before_size"
    wait_for 10 shows "7" || fail "windowed again: the picture is not redrawn"
    # No refocusing by the test: leaving full screen gives the keys back.
    type_text "print 5+6"
    press Return
    wait_for 10 shows "11" || fail "windowed again: PRINT 5+6 did not show 11"
    echo "PASS: full screen and back under Xorg's dummy driver"
    ;;
effects)
    start_xorg 800x600 320x240
    vidmode modes | grep -qx 640x480 && fail "the server still lists a 640x480 mode"
    write_config <<CONFIG
Screen_Size 2
Filtering 1
CONFIG
    start_emulator 640x480
    sleep 2 # booted (the filtered picture does not match the glyphs)
    focus_screen
    press F5
    wait_for 10 mode_is 320x240 || fail "the mode is $(vidmode mode), not 320x240"
    wait_for 5 area_exists 320x240 || fail "no single size in full screen"
    wait_for 5 grep -q "Effects requires 640x480 resolution !" "$SCRATCH/out.log" || fail "no effects message"
    SCREEN=$(area_of_size 320x240)
    wait_for 10 boot_screen_shown || fail "full screen: no picture"
    # Quitting in full screen gives the desktop its mode back.
    quit_with_f10
    mode_is 800x600 || fail "after quitting in full screen the mode is $(vidmode mode)"
    echo "PASS: the filter without a 640x480 mode gets single size; quitting restores the mode"
    ;;
*) fail "unknown case $CASE" ;;
esac
