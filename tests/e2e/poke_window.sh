#!/bin/bash
# The trainer editor on the 128K model, opened from the toolbar's "POKEs".
# " Load " reads a POK file made here from the configured POKEs directory
# (a refused name warns first); selecting a trainer shows its pokes;
# "Apply trainer" pokes the screen's attributes (asking for the byte of a
# poke of value 256) and "Remove trainer" puts the original bytes back;
# refusals show the error box; trainers are added and deleted; " Save "
# asks before overwriting and honours the question's three answers; " Get
# original values " leaves a file named temp.pok in the working directory
# alone and no file behind in the temporary directory.
. "$(dirname "$0")/lib.sh"

start_xvfb 24
POKS="$SCRATCH/pokes"
mkdir -p "$POKS" "$SCRATCH/tmp" "$SCRATCH/work"
export TMPDIR="$SCRATCH/tmp"
# The attributes of the two top-left cells: paper 7 ink 0 (56) at boot.
printf 'NScreen\r\nM  5 22528  16  56\r\nZ  8 22529 256  56\r\nNSecond\r\nZ  8 30000   1   0\r\nY' >"$POKS/game.pok"
cp "$POKS/game.pok" "$SCRATCH/original.pok"
echo "the user's own temp.pok" >"$SCRATCH/work/temp.pok"
write_config <<CONFIG
Mode 128
POKEs_path $POKS
CONFIG
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

shown() { xdotool search --onlyvisible --name "^$1\$"; }
focus_box() { xdotool windowfocus --sync "$(shown "$1" | head -n1)" || fail "cannot focus \"$1\""; }
click() { xdotool mousemove --window "$1" "${2:-8}" "${3:-8}" click 1; }

# Every window under the given one: id, width, height, x, y (on the screen).
widgets() {
    xwininfo -tree -id "$1" | awk '
        match($0, /0x[0-9a-f]+ /) {
            id = substr($0, RSTART, RLENGTH - 1)
            if (match($0, /[0-9]+x[0-9]+[-+][0-9]+[-+][0-9]+  [-+][0-9]+[-+][0-9]+/)) {
                split(substr($0, RSTART, RLENGTH), g, /[x+ -]+/)
                print id, g[1], g[2], g[5], g[6]
            }
        }'
}
# The push button at row r, column c of a window: buttons (25 pixels high)
# grouped in rows top to bottom, each row counted from the left.
button() {
    widgets "$1" | awk '$3 == 25 { print $5, $4, $1 }' | sort -k1,1n -k2,2n |
        awk -v r="$2" -v c="$3" '$1 != last { row++; col = 0; last = $1 } { col++ } row == r && col == c { print $3 }'
}

POKE_BUTTON=$(xwininfo -root -tree | awk '/ 19x19\+/ { split($0, a, "+"); x = a[2] + 0; if (x > best) { best = x; id = $1 } } END { print id }')
[ -n "$POKE_BUTTON" ] || fail "no toolbar buttons"
shown POKEs >/dev/null && fail "the trainer editor shows before it is asked for"
click "$POKE_BUTTON"
wait_for 10 shown POKEs || fail "the POKEs button did not open the trainer editor"
EDITOR=$(shown POKEs | head -n1)
xdotool windowmove --sync "$EDITOR" 0 290 # below the main window (no window manager)
sleep 0.3

# The two lists: the innermost tall windows, left one first.
LISTS=($(widgets "$EDITOR" | awk '$3 >= 100 && $3 < 200 && $2 >= 150 { id[$4] = $1 } END { for (x in id) print x, id[x] }' |
    sort -n | awk '{ print $2 }'))
TRAINERS=${LISTS[0]:-}
POKES=${LISTS[1]:-}
ADD_TRAINER=$(button "$EDITOR" 1 1)
DELETE_TRAINER=$(button "$EDITOR" 1 3)
APPLY_TRAINER=$(button "$EDITOR" 2 1)
REMOVE_TRAINER=$(button "$EDITOR" 2 2)
LOAD=$(button "$EDITOR" 4 2)
SAVE=$(button "$EDITOR" 4 3)
CHECK=$(button "$EDITOR" 4 5)
GET=$(button "$EDITOR" 4 6)
CLOSE=$(button "$EDITOR" 5 1)
for w in TRAINERS POKES ADD_TRAINER DELETE_TRAINER APPLY_TRAINER REMOVE_TRAINER LOAD SAVE CHECK GET CLOSE; do
    [ -n "${!w}" ] || fail "no $w in the trainer editor: $(widgets "$EDITOR")"
done

# A list's lines as bands of rows that hold ink (a pixel far from the
# background) for five rows or more: first row, last row, and "selected"
# for a highlighted one (dark rows).
lines() {
    xwd -silent -id "$1" | convert xwd:- -colorspace gray -depth 8 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 { x = $1; y = $2; g = $4; h = y + 1
                if (x < 4 || x >= 220) next # inside the shadows, both lists
                w = 216
                if (!(y in lo) || g < lo[y]) lo[y] = g; sum[y] += g; n[g]++ }
            END {
                for (g in n) if (n[g] > most) { most = n[g]; bg = g }
                for (y = 3; y < h - 3; y++) {
                    ink[y] = bg - lo[y] > 60 || lo[y] - bg > 60
                    dim[y] = sum[y] / w < bg - 60
                }
                for (y = 3; y < h - 3; y++) {
                    if (ink[y] && !ink[y - 1]) { start = y; dark = 0 }
                    if (ink[y] && dim[y]) dark = 1
                    # (edges of the highlight and the location cursor are thinner than a line)
                    if (ink[y] && !ink[y + 1] && y - start >= 4) print start, y, dark ? "selected" : ""
                }
            }'
}
count_is() { [ "$(lines "$1" | wc -l)" = "$2" ]; }
# Clicks line k of a list (lines counted while none is selected).
click_line() {
    local middle
    middle=$(lines "$1" | awk -v k="$2" 'NR == k { print int(($1 + $2) / 2) }')
    [ -n "$middle" ] || fail "no line $2 in the list: $(lines "$1")"
    sleep 0.5 # two clicks close together would be a double click
    click "$1" 40 "$middle"
}
selected_is() { lines "$1" | awk -v k="$2" '$3 == "selected" { s = NR } END { exit s != k }'; }
# Presses Return in a message box with that title and waits for it to go.
answer() {
    wait_for 10 shown "$1" || fail "no \"$1\" box $2"
    focus_box "$1"
    press Return
    wait_for 10 not shown "$1" || fail "the \"$1\" box did not close"
}
# The file dialog with that title: the path typed over its selection, then OK.
choose() {
    wait_for 10 shown "$1" || fail "no \"$1\" dialog"
    focus_box "$1"
    xdotool key ctrl+slash
    xdotool type "$2"
    press Return
}

count_is "$TRAINERS" 0 || fail "the trainer list is not empty at first"

# Loading: a refused name first, then the file.
click "$LOAD"
choose "Open snapshot" "$POKS/game.txt"
answer Warning "about game.txt"
shown "Open snapshot" >/dev/null || fail "the load dialog closed after the warning"
choose "Open snapshot" "$POKS/game.pok"
wait_for 10 not shown "Open snapshot" || fail "the load dialog stayed open"
wait_for 10 count_is "$TRAINERS" 2 || fail "the trainer list does not show 2 trainers: $(lines "$TRAINERS")"
count_is "$POKES" 0 || fail "pokes shown with no trainer selected"

# No selection: the refusal's error box.
click "$APPLY_TRAINER"
answer Error "for Apply trainer without a selection"

# The file's first trainer is the list's second line.
click_line "$TRAINERS" 2
wait_for 10 count_is "$POKES" 2 || fail "selecting Screen did not show its 2 pokes: $(lines "$POKES")"

capture "$SCRATCH/before.ppm"
click "$APPLY_TRAINER"
wait_for 10 shown "Value for POKE" || fail "no value question for the poke of 256"
focus_box "Value for POKE"
xdotool type 300
OK=$(button "$(shown "Value for POKE" | head -n1)" 1 2)
[ -n "$OK" ] || fail "no Ok in the value question: $(widgets "$(shown "Value for POKE" | head -n1)")"
click "$OK"
answer Error "for the value 300"
shown "Value for POKE" >/dev/null || fail "the question closed after a refused value"
focus_box "Value for POKE"
# The field is the rightmost widget of the row that holds "POKE 22529,".
FIELD=$(widgets "$(shown "Value for POKE" | head -n1)" | awk '$3 > 25 && $3 < 37 { print $4, $1 }' | sort -n | tail -n1 | cut -d" " -f2)
[ -n "$FIELD" ] || fail "no value field in the question: $(widgets "$(shown "Value for POKE" | head -n1)")"
click "$FIELD" # the keys go to the field again, not to Ok
press End BackSpace BackSpace BackSpace
xdotool type 0x10
click "$OK"
wait_for 10 not shown "Value for POKE" || fail "the value question stayed open"
changed() { capture "$SCRATCH/now.ppm" && not "$E2E_SCREEN" same "$SCRATCH/before.ppm" "$SCRATCH/now.ppm"; }
wait_for 10 changed || fail "applying the trainer did not change the screen"
click "$REMOVE_TRAINER"
restored() { capture "$SCRATCH/now.ppm" && "$E2E_SCREEN" same "$SCRATCH/before.ppm" "$SCRATCH/now.ppm"; }
wait_for 10 restored || fail "removing the trainer did not restore the screen"

# Adding a trainer puts it at the top; deleting it takes it away again.
click "$ADD_TRAINER"
wait_for 10 shown "Add trainer" || fail "no Add trainer dialog"
ADD_DIALOG=$(shown "Add trainer" | head -n1)
focus_box "Add trainer"
xdotool type Lives
click "$(button "$ADD_DIALOG" 1 1)"
wait_for 10 not shown "Add trainer" || fail "the Add trainer dialog stayed open"
wait_for 10 count_is "$TRAINERS" 3 || fail "the added trainer is not in the list: $(lines "$TRAINERS")"
click_line "$TRAINERS" 1
wait_for 10 selected_is "$TRAINERS" 1 || fail "a click did not select the new trainer: $(lines "$TRAINERS")"
wait_for 10 count_is "$POKES" 0 || fail "the new trainer shows pokes"
click "$DELETE_TRAINER"
wait_for 10 count_is "$TRAINERS" 2 || fail "Delete trainer did not remove the line"

# Saving over the loaded file: the question's three answers.
ask_overwrite() {
    click "$SAVE"
    choose "Save pokes" "$POKS/game"
    wait_for 10 shown Warning || fail "no overwrite question for game.pok"
    focus_box Warning
}
ask_overwrite
press Return # "Choose another"
wait_for 10 not shown Warning || fail "Choose another did not close the question"
shown "Save pokes" >/dev/null || fail "Choose another closed the save dialog"
cmp -s "$POKS/game.pok" "$SCRATCH/original.pok" || fail "Choose another wrote the file"
focus_box "Save pokes"
press Escape
wait_for 10 not shown "Save pokes" || fail "Cancel did not close the save dialog"
ask_overwrite
press Right Right space # "Cancel"
wait_for 10 not shown Warning || fail "Cancel did not close the question"
wait_for 10 not shown "Save pokes" || fail "Cancel in the question left the save dialog open"
cmp -s "$POKS/game.pok" "$SCRATCH/original.pok" || fail "Cancel wrote the file"
ask_overwrite
press Right space # "Overwrite"
wait_for 10 not shown "Save pokes" || fail "Overwrite left the save dialog open"
printf 'N%-30s\r\nZ  8 30000   1   0\r\nN%-30s\r\nM  8 22529 256  56\r\nZ  5 22528  16  56\r\nY' Second Screen >"$SCRATCH/expected.pok"
wait_for 10 cmp -s "$POKS/game.pok" "$SCRATCH/expected.pok" || fail "the saved file is not the store, newest first: $(cmp "$POKS/game.pok" "$SCRATCH/expected.pok"; od -c "$POKS/game.pok" | tail -n 4)"
ls -A "$POKS" | grep -vqx 'game.pok' && fail "stray files in $POKS: $(ls -A "$POKS")"

# Check, then get the original values: the user's temp.pok stays as it was.
click "$CHECK"
answer Information "after Check original values"
click "$GET"
sleep 1
wait_for 10 count_is "$TRAINERS" 2 || fail "Get original values lost trainers: $(lines "$TRAINERS")"
[ "$(cat "$SCRATCH/work/temp.pok")" = "the user's own temp.pok" ] || fail "temp.pok in the working directory was changed"
[ -z "$(ls -A "$SCRATCH/tmp")" ] || fail "files left in the temporary directory: $(ls -A "$SCRATCH/tmp")"

click "$CLOSE"
wait_for 10 not shown POKEs || fail "Close did not hide the trainer editor"
click "$POKE_BUTTON"
wait_for 10 shown POKEs || fail "the POKEs button did not show the editor again"
echo "PASS: trainer editor: load, select, apply with the value question, remove, add, delete, save, original values"
