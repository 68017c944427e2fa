#!/bin/bash
# The settings dialog from the toolbar's "Settings", driven with real clicks
# on its widgets; each control changes the running machine at once and the
# configuration file stays byte for byte as it was.
#   machine   "Pentagon 128K" resets the 48K as a Pentagon (status bar
#             model, screen back to the boot screen); "Double size" gives a
#             640x480 picture and "Scan" blanks every second row of it
#   sound     "Disabled" closes the device (its FIFO reader sees the
#             samples stop) and makes the beeper volume insensitive; "Enabled" with a
#             device that cannot open shows the error box and stays off;
#             the rate chosen while off is the one the device opens with;
#             an output device's " Apply " while on and "11025 Hz" reopen it;
#             each rate shows in a BEEP's period in samples; a device that
#             fails when applied while on shows the box and sound off
#   joystick  "Sinclair" and "Cursor" move the arrows to other keys, the
#             mouse "Off" takes the mouse ports away, "On" gives them back
#   speed     the 7.0 Mhz button halves the frames a BASIC loop takes
# The first opening's time (click to window shown) is printed.
. "$(dirname "$0")/lib.sh"
WAY=${1:?machine, sound, joystick or speed}
TOOL=$E2E_TAB

# ---- The dialog's windows -----------------------------------------------------

settings_window() {
    local w
    w=$(xdotool search --onlyvisible --name '^Settings$' | head -n1)
    [ -n "$w" ] && echo "$w"
}

open_settings() {
    local button t0 t1
    button=$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+132\\+0 " { print $1; exit }')
    [ -n "$button" ] || fail "no Settings button on the toolbar"
    settings_window | grep -q . && fail "the settings dialog shows before it is asked for"
    t0=$(date +%s%N)
    xdotool mousemove --window "$button" 9 9 click 1
    local tries=500
    until settings_window | grep -q .; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "the Settings button showed no dialog"
        sleep 0.01
    done
    t1=$(date +%s%N)
    echo "first opening: $(((t1 - t0) / 1000000)) ms from the click to the dialog seen shown (xdotool polling included)"
    S=$(settings_window)
    # No window manager: everything sits at +0+0. Right of the main window
    # the dialog leaves the screen to be seen.
    xdotool windowmove --sync "$S" 330 0
    TAB=$("$TOOL" tree "$S" | awk '$1 == 3 && $5 > 200 { print $2; exit }')
    [ -n "$TAB" ] || fail "no notebook in the dialog"
}

# Clicks the k-th tab (1-5), found from the notebook's pixels.
page() {
    local tabs left right
    tabs=$("$TOOL" tabs "$TAB") || fail "no tabs drawn in the notebook"
    [ "$(echo "$tabs" | wc -l)" = 5 ] || fail "the notebook shows $(echo "$tabs" | wc -l) tabs, not 5"
    read -r left right <<<"$(echo "$tabs" | sed -n "${1}p")"
    xdotool mousemove --window "$TAB" $(((left + right) / 2)) 12 click 1
    sleep 0.3
}

# The current page's controls, top to bottom then left to right:
# "id x y width height" a line (x, y on the screen).
controls() {
    "$TOOL" tree "$S" | awk '$1 == 7 && $7 == 1 { print $2, $3, $4, $5, $6 }' | sort -k3,3n -k2,2n
}
control() { controls | sed -n "${1}p" | cut -d' ' -f1; }
# Windows inside control k, left to right (buttons and fields of a row).
inside() {
    local id x y w h
    read -r id x y w h <<<"$(controls | sed -n "${1}p")"
    "$TOOL" tree "$S" | awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
        '$1 == 8 && $7 == 1 && $3 >= x && $3 < x + w && $4 >= y && $4 < y + h { print $3, $2 }' |
        sort -n | sed -n "${2}p" | cut -d' ' -f2
}
# Clicks button k of n in the radio box that is control c of the page;
# the buttons sit in equal cells, side by side or (with "v") one above another.
choose() { # control, k, n, [v]
    local id x y w h
    read -r id x y w h <<<"$(controls | sed -n "${1}p")"
    [ -n "$id" ] || fail "no control $1 on the page"
    if [ "${4:-}" = v ]; then
        xdotool mousemove --window "$id" 12 $((h * (2 * $2 - 1) / (2 * $3))) click 1
    else
        xdotool mousemove --window "$id" $((w * (2 * $2 - 1) / (2 * $3))) $((h / 2)) click 1
    fi
    sleep 0.3
}
# Moves the keyboard focus to the input device field, so that no radio box
# shows a focus frame when it is captured.
unfocus() {
    xdotool windowfocus --sync "$S"
    xdotool mousemove --window "$(inside 9 2)" 10 8 click 1
    sleep 0.2
}
looks() { xwd -silent -id "$1" | convert xwd:- ppm:"$2" || fail "capture of $1 failed"; }
same_look() { cmp -s "$1" "$2"; }

# A device row's field takes a new text and its " Apply " is pressed.
set_device() { # control number of the row, text
    local field apply
    field=$(inside "$1" 2)
    apply=$(inside "$1" 3)
    [ -n "$field" ] && [ -n "$apply" ] || fail "no field and button in row $1"
    xdotool windowfocus --sync "$S" || fail "cannot focus the dialog"
    xdotool mousemove --window "$field" 10 8 click 1
    xdotool key --delay 20 End $(printf 'BackSpace %.0s' $(seq 300))
    xdotool type --delay 20 "$2"
    xdotool mousemove --window "$apply" 8 8 click 1
    sleep 0.3
}

error_box() {
    local w
    w=$(xdotool search --onlyvisible --name '^Error$' | head -n1)
    [ -n "$w" ] && echo "$w"
}

# ---- The machine ------------------------------------------------------------------

print_shows() { # keys typed after "print ", expected result at the top left
    type_text "cls"
    press Return
    wait_for 10 shows "OK, 0:1" || fail "no OK after CLS"
    type_text "print "
    press $1
    press Return
    wait_for 10 shows "OK, 0:1" || fail "no OK after PRINT ($1)"
    shows "$2" | grep -qx "0 0"
}

# The number BASIC printed at the top left (0-255), read off the screen.
top_left_number() {
    capture "$SCRATCH/number.ppm"
    local n
    for ((n = 255; n >= 0; n--)); do
        "$E2E_SCREEN" find "$SCRATCH/number.ppm" "$ROM" "$n" 2>/dev/null | grep -qx "0 0" && { echo "$n"; return 0; }
    done
    return 1
}

config_unchanged() {
    cmp -s "$SCRATCH/morvelin.before" "$SCRATCH/home/.morvelin" || fail "~/.morvelin changed"
}

# Half the period of the beeper's tone in the left channel of raw samples:
# the median length of the runs of equal samples (runs of silence left out).
half_period() {
    od -An -v -td2 -w4 "$1" |
        awk '{ if (NR > 1 && $1 != last) { if (run >= 3 && run < 1000) print run; run = 0 } run++; last = $1 }' |
        sort -n | awk '{ runs[NR] = $1 } END { print NR < 50 ? 0 : runs[int(NR / 2)] }'
}
period_near() { # file, expected half period
    local got
    got=$(half_period "$1")
    [ "$got" -ge $(($2 - 2)) ] && [ "$got" -le $(($2 + 2)) ] || fail "$1: half period $got samples, not about $2"
    echo "$1: half period $got samples"
}
beep() {
    focus_screen
    type_text "beep 1,0"
    press Return
    wait_for 20 shows "OK, 0:1" || { capture "$SCRATCH/beep.ppm"; cp "$SCRATCH/beep.ppm" /tmp/settings/beep.ppm; fail "no OK after BEEP"; }
}

start_xvfb 24
case "$WAY" in
machine)
    write_config <<CONFIG
Mode 48
Sound 0
CONFIG
    ;;
sound)
    # Three sound cards, one for each rate: FIFOs read at the rate's pace.
    DRAINS=()
    for rate in 44100 22050 11025; do
        mkfifo "$SCRATCH/dsp$rate"
        "$TOOL" drain "$SCRATCH/dsp$rate" "$SCRATCH/at$rate.raw" $((rate * 4)) &
        DRAINS+=($!)
    done
    trap 'kill "${DRAINS[@]}" 2>/dev/null; cleanup' EXIT
    write_config <<CONFIG
Mode 48
Sound 1
Sound_Device $SCRATCH/dsp44100
CONFIG
    ;;
joystick)
    write_config <<CONFIG
Mode 48
Sound 0
Joystick_Type kempston
CONFIG
    ;;
speed)
    write_config <<CONFIG
Mode 48
Sound 0
Predefined_Z80_Speeds 35 37 40 70 0 -5
CONFIG
    ;;
*) fail "unknown way $WAY" ;;
esac
cp "$SCRATCH/home/.morvelin" "$SCRATCH/morvelin.before"
start_emulator
# The Pentagon's ROMs are read at its reset: OpenSE BASIC stands in for TR-DOS.
cp "$E2E_TESTROOT/resources/48.rom" "$SCRATCH/work/resources/trdos.rom"
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
open_settings

case "$WAY" in
machine)
    # The status bar's first icon is the model's.
    MODEL_ICON=$("$TOOL" tree "$WINDOW" | awk '$5 == 14 && $7 == 1 { print $3, $2 }' | sort -n | head -n1 | cut -d' ' -f2)
    [ -n "$MODEL_ICON" ] || fail "no model icon in the status bar"
    looks "$MODEL_ICON" "$SCRATCH/icon48.ppm"
    focus_screen
    type_text "print 2+2"
    press Return
    wait_for 10 shows "OK, 0:1" || fail "no OK after PRINT 2+2"
    page 2
    choose 1 3 4 v
    wait_for 10 boot_screen_shown || fail "Pentagon 128K did not reset the machine"
    not shows "OK, 0:1" >/dev/null || fail "the old screen stayed after the reset"
    looks "$MODEL_ICON" "$SCRATCH/icon.ppm"
    same_look "$SCRATCH/icon48.ppm" "$SCRATCH/icon.ppm" && fail "the status bar still shows the 48K model"
    grep -q "Can't load ROM Image" "$SCRATCH/out.log" && fail "the Pentagon ROMs did not load"

    page 3
    choose 4 2 2
    wait_for 10 sh -c "xwininfo -root -tree | grep -q ' 640x480+'" || fail "Double size gave no 640x480 picture"
    SCREEN=$(xwininfo -root -tree | awk '$0 ~ " 640x480\\+" { print $1; exit }')
    wait_for 20 boot_screen_shown || fail "no picture in double size"
    row_colour() { convert "$SCRATCH/scan.ppm" -crop "1x1+4+$1" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
    capture "$SCRATCH/scan.ppm"
    [ "$(row_colour 20)" = "$(row_colour 21)" ] || fail "double size without Scan has unlike rows"
    choose 6 2 2 v
    sleep 0.5
    capture "$SCRATCH/scan.ppm"
    # One row of each pair keeps the picture, the other is dark, all the way down.
    dark=0
    for r in 20 21 400 401; do [ "$(row_colour $r)" = "#000000" ] && dark=$((dark + 1)); done
    [ "$dark" = 2 ] && [ "$(row_colour 20)" != "$(row_colour 21)" ] && [ "$(row_colour 20)" = "$(row_colour 400)" ] ||
        fail "Scan did not darken every second row: $(row_colour 20) $(row_colour 21) $(row_colour 400) $(row_colour 401)"

    # " Close " hides the dialog; the button shows the same one again, on
    # the page it was left at.
    close=$("$TOOL" tree "$S" | awk '$1 == 3 && $5 < 200 { print $2; exit }')
    xdotool mousemove --window "$close" 10 8 click 1
    wait_for 10 not settings_window || fail "Close did not hide the dialog"
    xdotool mousemove --window "$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+132\\+0 " { print $1; exit }')" 9 9 click 1
    wait_for 10 settings_window || fail "the Settings button did not show the dialog again"
    [ "$(settings_window)" = "$S" ] || fail "a second dialog was built"
    controls | grep -q . || fail "no page shown after reopening"
    [ "$(controls | wc -l)" = 6 ] || fail "the dialog did not keep its Screen page"
    ;;
sound)
    wait_for 10 test -s "$SCRATCH/at44100.raw" || fail "no samples reach the sound card"
    page 4
    SLIDER=$(control 10)
    looks "$SLIDER" "$SCRATCH/slider_on.ppm"
    beep
    choose 2 2 2 # Disabled
    sleep 0.5
    size=$(stat -c %s "$SCRATCH/at44100.raw")
    sleep 1
    [ "$(stat -c %s "$SCRATCH/at44100.raw")" = "$size" ] || fail "samples still arrive after Disabled"
    looks "$SLIDER" "$SCRATCH/slider.ppm"
    same_look "$SCRATCH/slider_on.ppm" "$SCRATCH/slider.ppm" && fail "the beeper volume stays sensitive without sound"
    unfocus
    looks "$(control 2)" "$SCRATCH/disabled.ppm"
    period_near "$SCRATCH/at44100.raw" 84

    set_device 8 "alsa:morvelin-no-such-device"
    error_box | grep -q . && fail "an error box from Apply while sound is off"
    choose 2 1 2 # Enabled
    wait_for 10 error_box || fail "no error box for a device that cannot open"
    xdotool windowfocus --sync "$(error_box)"
    press Return
    wait_for 10 not error_box || fail "the error box did not close"
    unfocus
    looks "$(control 2)" "$SCRATCH/now.ppm"
    same_look "$SCRATCH/disabled.ppm" "$SCRATCH/now.ppm" || fail "Enabled shows set though the device failed"

    choose 6 2 3 # 22050 Hz, while off
    set_device 8 "$SCRATCH/dsp22050"
    sleep 0.5
    [ -s "$SCRATCH/at22050.raw" ] && fail "Apply opened the device while sound is off"
    choose 2 1 2 # Enabled
    wait_for 10 test -s "$SCRATCH/at22050.raw" || fail "Enabled did not open the device"
    looks "$SLIDER" "$SCRATCH/slider.ppm"
    same_look "$SCRATCH/slider_on.ppm" "$SCRATCH/slider.ppm" || fail "the beeper volume is not sensitive again"
    beep
    set_device 8 "$SCRATCH/dsp11025"
    wait_for 10 test -s "$SCRATCH/at11025.raw" || fail "Apply did not reopen the device while sound is on"
    choose 6 3 3 # 11025 Hz
    beep
    error_box | grep -q . && fail "an error box while switching working devices"
    period_near "$SCRATCH/at22050.raw" 42
    period_near "$SCRATCH/at11025.raw" 21

    # A device that cannot open, applied while sound is on: the error box,
    # and the page shows sound off.
    set_device 8 "alsa:morvelin-no-such-device"
    wait_for 10 error_box || fail "no error box for a device that cannot open, applied while on"
    xdotool windowfocus --sync "$(error_box)"
    press Return
    wait_for 10 not error_box || fail "the error box did not close"
    unfocus
    looks "$(control 2)" "$SCRATCH/now.ppm"
    same_look "$SCRATCH/disabled.ppm" "$SCRATCH/now.ppm" || fail "Enabled still shows set after the device failed"
    looks "$SLIDER" "$SCRATCH/slider.ppm"
    same_look "$SCRATCH/slider_on.ppm" "$SCRATCH/slider.ppm" && fail "the beeper volume stays sensitive after the device failed"
    ;;
joystick)
    page 5
    choose 2 2 3 # Sinclair
    focus_screen
    print_shows "Left Up" 69 || fail "the Sinclair joystick did not type 6 and 9"
    choose 2 3 3 # Cursor
    focus_screen
    print_shows "1 Left 2" 21 || fail "the cursor joystick did not move the cursor"
    xdotool mousemove --window "$SCREEN" 132 100
    print_shows "i n space 6 4 4 7 9" 100 || fail "the mouse X port does not read 100 with the mouse on"
    choose 4 2 2 # mouse Off
    xdotool mousemove --window "$SCREEN" 132 100
    print_shows "i n space 6 4 4 7 9" 100 && fail "the mouse X port still reads the pointer with the mouse off"
    choose 4 1 2 # mouse On
    xdotool mousemove --window "$SCREEN" 132 100
    print_shows "i n space 6 4 4 7 9" 100 || fail "the mouse X port does not read 100 with the mouse on again"
    ;;
speed)
    page 1
    [ -n "$(inside 5 4)" ] && [ -z "$(inside 5 5)" ] || fail "not four predefined speed buttons for 35 37 40 70 0 -5"
    focus_screen
    for line in "1 0 space p o k e space 2 3 6 7 2 comma 0" \
        "2 0 space f o r space i Alt_L+l 1 space t o space 3 0 0" "3 0 space n e x t space i" \
        "4 0 space p r i n t space p e e k space 2 3 6 7 2"; do
        press $line Return
        sleep 0.5 # the ROM takes the line in before the next one starts
    done
    frames() { # runs the program; sets FRAMES to what it printed
        type_text "cls"
        press Return
        type_text "run"
        press Return
        wait_for 30 shows "OK, 40:1" || fail "the program did not end"
        FRAMES=$(top_left_number) || fail "no number printed"
    }
    frames
    slow=$FRAMES
    xdotool mousemove --window "$(inside 5 4)" 10 8 click 1
    sleep 0.3
    focus_screen
    frames
    fast=$FRAMES
    echo "frames of the loop: $slow at 3.5 MHz, $fast at 7.0 MHz"
    [ "$slow" -ge 20 ] || fail "the loop took only $slow frames at 3.5 MHz"
    [ $((fast * 20)) -ge $((slow * 9)) ] && [ $((fast * 20)) -le $((slow * 11)) ] ||
        fail "7.0 Mhz did not halve the frames: $slow, then $fast"
    ;;
esac

config_unchanged
focus_screen
quit_with_f10
config_unchanged
echo "PASS: settings dialog ($WAY)"
