#!/bin/bash
# " Save as " and "Direct MIC" in the virtual tape window on the 48K model.
# A TAP made by zmakebas is loaded; " Save as " shows the format dialog, the
# format button opens the file dialog, where a directory is refused with
# "Directory selected !" and a name without extension gets ".tap": the file
# is the TAP byte for byte. Saving over it asks: "Choose another" keeps the
# dialog and the file, "Cancel" closes both, "Overwrite" replaces it.
# "Direct MIC" on and off adds a direct-recording line, after which " .TAP "
# does nothing (insensitive) and " Don't save " closes the dialog; the tape
# then saves as TZX, which tzxlist reads. A tape with a loop offers neither
# " .TAP " nor " .WAV ". An ejected tape has nothing to save.
. "$(dirname "$0")/lib.sh"

start_xvfb 24
TAPES="$SCRATCH/tapes"
mkdir -p "$TAPES/sub"
printf '10 PRINT "SAVED"\n' >"$SCRATCH/prog.bas"
zmakebas -a 10 -n prog -o "$TAPES/prog.tap" "$SCRATCH/prog.bas" || fail "zmakebas failed"
write_config <<CONFIG
Mode 48
Tapes_path $TAPES
CONFIG
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

shown() { xdotool search --onlyvisible --name "^$1\$"; }
focus_box() { xdotool windowfocus --sync "$(shown "$1" | head -n1)" || fail "cannot focus \"$1\""; }
click() { xdotool mousemove --window "$1" "${2:-8}" "${3:-8}" click 1; }
choose() {
    focus_box "$1"
    xdotool key ctrl+slash
    xdotool type "$2"
    press Return
}

TAPE_BUTTON=$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+108\\+0 " { print $1; exit }')
[ -n "$TAPE_BUTTON" ] || fail "no Virtual Tape button in the toolbar"
click "$TAPE_BUTTON" 9 9
wait_for 10 shown VirtualTape_main || fail "the tape window did not show"
TAPE=$(shown VirtualTape_main | head -n1)
xdotool windowmove --sync "$TAPE" 0 300

# The children of a window, left to right: id, width, x on the screen.
children() {
    xwininfo -children -id "$1" | awk '/^ +0x/ { print $1 }' | while read -r w; do
        xwininfo -id "$w" | awk -v w="$w" '/Absolute upper-left X/ { x = $4 } /Width/ { print w, $2, x }'
    done | sort -k3 -n
}
# The topmost row of a window with n children.
row_with() {
    xwininfo -tree -id "$1" | awk -v n="$2" '
        match($0, /0x[0-9a-f]+/) { id = substr($0, RSTART, RLENGTH) }
        / [0-9]+ children?:/ { split($0, f, " "); if (f[1] + 0 == n) print id }' | while read -r w; do
        xwininfo -id "$w" | awk -v w="$w" '/Absolute upper-left Y/ { print $4, w }'
    done | sort -n | awk 'NR == 1 { print $2 }'
}
BUTTONS=$(row_with "$TAPE" 10)
[ -n "$BUTTONS" ] || fail "no row of ten buttons in the tape window"
nth() { children "$1" | awk -v k="$2" 'NR == k { print $1 }'; }
LOAD=$(nth "$BUTTONS" 1)
EJECT=$(nth "$BUTTONS" 2)
SAVE_AS=$(nth "$BUTTONS" 3)
CAPTURES=$(row_with "$TAPE" 5)
DIRECT_MIC=$(nth "$CAPTURES" 3)
[ -n "$SAVE_AS" ] && [ -n "$DIRECT_MIC" ] || fail "no Save as or Direct MIC in the tape window"

click "$LOAD"
wait_for 10 shown "Tape image selection" || fail "no \"Tape image selection\" dialog"
choose "Tape image selection" "$TAPES/prog.tap"
wait_for 10 not shown "Tape image selection" || fail "the tape did not load"

# The format dialog's row: .TZX, .TAP, .WAV, a gap, Don't save.
format_dialog() {
    click "$SAVE_AS"
    wait_for 10 shown "Save tape" || fail "Save as did not show the format dialog"
    FORMAT_ROW=$(row_with "$(shown "Save tape" | head -n1)" 5)
    [ -n "$FORMAT_ROW" ] || fail "no row of format buttons"
}
format() { click "$(nth "$FORMAT_ROW" "$1")"; }

format_dialog
format 2 # .TAP
wait_for 10 not shown "Save tape" || fail "the format dialog stayed after .TAP"
wait_for 10 shown "Save snapshot" || fail "no file dialog after .TAP"
choose "Save snapshot" "$TAPES/sub/"
wait_for 10 shown Warning || fail "a directory was not refused"
focus_box Warning
press Return # "Retry"
wait_for 10 not shown Warning || fail "Retry did not close the warning"
shown "Save snapshot" >/dev/null || fail "the file dialog closed after the warning"
choose "Save snapshot" "$TAPES/out"
wait_for 10 not shown "Save snapshot" || fail "the file dialog stayed open after saving"
cmp -s "$TAPES/out.tap" "$TAPES/prog.tap" || fail "out.tap is not the loaded TAP byte for byte"

ask_overwrite() {
    printf 'junk' >"$TAPES/out.tap"
    format_dialog
    format 2
    wait_for 10 shown "Save snapshot" || fail "no file dialog after .TAP"
    choose "Save snapshot" "$TAPES/out"
    wait_for 10 shown Warning || fail "no overwrite question for out.tap"
    focus_box Warning
}
ask_overwrite
press Return # "Choose another"
wait_for 10 not shown Warning || fail "Choose another did not close the question"
shown "Save snapshot" >/dev/null || fail "Choose another closed the file dialog"
[ "$(cat "$TAPES/out.tap")" = junk ] || fail "Choose another wrote the file"
focus_box "Save snapshot"
press Escape
wait_for 10 not shown "Save snapshot" || fail "Cancel did not close the file dialog"

ask_overwrite
press Right Right space # "Cancel"
wait_for 10 not shown Warning || fail "Cancel did not close the question"
wait_for 10 not shown "Save snapshot" || fail "Cancel left the file dialog open"
[ "$(cat "$TAPES/out.tap")" = junk ] || fail "Cancel wrote the file"

ask_overwrite
press Right space # "Overwrite"
wait_for 10 not shown Warning || fail "Overwrite did not close the question"
wait_for 10 not shown "Save snapshot" || fail "Overwrite left the file dialog open"
cmp -s "$TAPES/out.tap" "$TAPES/prog.tap" || fail "Overwrite did not write the tape"
ls -A "$TAPES" | grep -q '^\.' && fail "a temporary file was left: $(ls -A "$TAPES")"

# Direct MIC on and off: a direct-recording block, so no TAP any more.
click "$DIRECT_MIC"
sleep 0.5
click "$DIRECT_MIC"
format_dialog
format 2
sleep 1
shown "Save snapshot" >/dev/null && fail ".TAP opened the file dialog for a tape with a direct recording"
shown "Save tape" >/dev/null || fail "the format dialog went away"
format 5 # Don't save (after the gap)
wait_for 10 not shown "Save tape" || fail "Don't save did not close the format dialog"
format_dialog
format 1 # .TZX
wait_for 10 shown "Save snapshot" || fail "no file dialog after .TZX"
choose "Save snapshot" "$TAPES/all.TZX"
wait_for 10 not shown "Save snapshot" || fail "the file dialog stayed open after saving the TZX"
[ -f "$TAPES/all.TZX" ] || fail "all.TZX was not saved under its own name: $(ls "$TAPES")"
LIST=$(tzxlist "$TAPES/all.TZX") || fail "tzxlist cannot read all.TZX"
[ "$(grep -c 'Block type 0x10' <<<"$LIST")" = 2 ] || fail "all.TZX lacks the ROM blocks: $LIST"
[ "$(grep -c 'Block type 0x15' <<<"$LIST")" = 1 ] || fail "all.TZX lacks the Direct MIC block: $LIST"

# A loop: neither TAP nor WAV can hold it.
printf 'ZXTape!\x1a\x01\x0d\x24\x02\x00\x12\x78\x08\x10\x00\x25' >"$TAPES/loop.tzx"
click "$LOAD"
wait_for 10 shown "Tape image selection" || fail "no \"Tape image selection\" dialog"
choose "Tape image selection" "$TAPES/loop.tzx"
wait_for 10 not shown "Tape image selection" || fail "the looped tape did not load"
format_dialog
for button in 2 3; do
    format $button
    sleep 1
    shown "Save snapshot" >/dev/null && fail "format button $button opened the file dialog for a looped tape"
done
format 5
wait_for 10 not shown "Save tape" || fail "Don't save did not close the format dialog"

click "$EJECT"
click "$SAVE_AS"
wait_for 10 shown Error || fail "Save as of an empty tape did not say so"
focus_box Error
press Return
wait_for 10 not shown Error || fail "the error box did not close"
echo "PASS: Save as with its dialogs and the overwrite question, Direct MIC"
