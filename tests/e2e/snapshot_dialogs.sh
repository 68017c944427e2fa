#!/bin/bash
# The toolbar's snapshot dialogs, driven from the keyboard. "Save snapshot"
# opens in the configured snapshot directory and adds .z80 to a bare name;
# "Load snapshot" warns about a file it cannot load and stays open, then
# loads the saved machine. Saving over an existing file asks first: "Choose
# another" keeps the dialog and the old file, "Cancel" closes both and
# keeps it, "Overwrite" writes the machine as it is now.
. "$(dirname "$0")/lib.sh"

start_xvfb 24
SNAPS="$SCRATCH/snaps"
mkdir -p "$SNAPS"
write_config <<CONFIG
Snapshots_path $SNAPS
CONFIG
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

button() { # the toolbar button whose window starts at this x
    xwininfo -root -tree | awk -v x="$1" '$0 ~ " 19x19\\+" x "\\+0 " { print $1; exit }'
}
OPEN=$(button 44)
SAVE=$(button 64)
[ -n "$OPEN" ] && [ -n "$SAVE" ] || fail "no snapshot buttons in the toolbar"

shown() { xdotool search --onlyvisible --name "^$1\$"; }
# Clicks a toolbar button and puts the keyboard in the dialog it opens.
open_dialog() {
    xdotool mousemove --window "$1" 9 9 click 1
    wait_for 10 shown "$2" || fail "no \"$2\" dialog"
    xdotool windowfocus --sync "$(shown "$2" | head -n1)" || fail "cannot focus \"$2\""
}
# Replaces the selection text with a path and presses OK.
choose() {
    xdotool key ctrl+slash # select all: the typing replaces it
    xdotool type "$1"
    press Return
}
focus_box() { xdotool windowfocus --sync "$(shown "$1" | head -n1)" || fail "cannot focus \"$1\""; }
border_is() {
    capture "$SCRATCH/border.ppm" && [ "$("$E2E_SCREEN" border "$SCRATCH/border.ppm")" = "$1" ]
}
# A .z80 keeps the border in bits 1-3 of byte 12.
saved_border() { echo $(($(od -An -tu1 -j12 -N1 "$1") >> 1 & 7)); }
type_border() {
    focus_screen
    type_text "border $1"
    press Return
    wait_for 10 border_is "$1" || fail "BORDER $1 did not show"
}

type_border 4
# The selection starts as the snapshot directory: a name typed after it
# lands there.
open_dialog "$SAVE" "Save snapshot"
press End
xdotool type game
press Return
wait_for 10 not shown "Save snapshot" || fail "the save dialog stayed open"
[ "$(stat -c %s "$SNAPS/game.z80" 2>/dev/null)" = 131182 ] || fail "no 128K snapshot $SNAPS/game.z80"

focus_screen
press F12
wait_for 20 boot_screen_shown || fail "F12 did not reset to the boot screen"

echo "not a snapshot" >"$SNAPS/notes.txt"
open_dialog "$OPEN" "Open snapshot"
choose "$SNAPS/notes.txt"
wait_for 10 shown Warning || fail "no warning about notes.txt"
focus_box Warning
press Return # "Retry"
wait_for 10 not shown Warning || fail "Retry did not close the warning"
shown "Open snapshot" >/dev/null || fail "the open dialog closed after the warning"
grep -q '^\.z80\|^\.sna' "$SCRATCH/out.log" && fail "notes.txt was loaded"
focus_box "Open snapshot"
choose "$SNAPS/game.z80"
wait_for 10 not shown "Open snapshot" || fail "the open dialog stayed open after loading"
grep -qx '\.z80 v3 128k' "$SCRATCH/out.log" || fail "no loader line for game.z80"
wait_for 10 border_is 4 || fail "loading game.z80 did not bring the green border back"

type_border 2
ask_overwrite() {
    open_dialog "$SAVE" "Save snapshot"
    choose "$SNAPS/game"
    wait_for 10 shown Warning || fail "no overwrite question for game.z80"
    focus_box Warning
}
ask_overwrite
press Return # "Choose another"
wait_for 10 not shown Warning || fail "Choose another did not close the question"
shown "Save snapshot" >/dev/null || fail "Choose another closed the save dialog"
[ "$(saved_border "$SNAPS/game.z80")" = 4 ] || fail "Choose another wrote the file"
focus_box "Save snapshot"
press Escape # the dialog's Cancel
wait_for 10 not shown "Save snapshot" || fail "Cancel did not close the save dialog"

ask_overwrite
press Right Right space # "Cancel"
wait_for 10 not shown Warning || fail "Cancel did not close the question"
wait_for 10 not shown "Save snapshot" || fail "Cancel in the question left the save dialog open"
[ "$(saved_border "$SNAPS/game.z80")" = 4 ] || fail "Cancel wrote the file"

ask_overwrite
press Right space # "Overwrite"
wait_for 10 not shown Warning || fail "Overwrite did not close the question"
wait_for 10 not shown "Save snapshot" || fail "Overwrite left the save dialog open"
[ "$(saved_border "$SNAPS/game.z80")" = 2 ] || fail "Overwrite did not write the red border"
[ "$(stat -c %s "$SNAPS/game.z80")" = 131182 ] || fail "the overwritten file is not a 128K snapshot"
ls "$SNAPS" | grep -vqx 'game.z80\|notes.txt' && fail "stray files in $SNAPS: $(ls "$SNAPS")"
echo "PASS: save and open dialogs, warning, overwrite question"
