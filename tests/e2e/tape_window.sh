#!/bin/bash
# The virtual tape window on the 48K model, opened from the toolbar: " Load
# image " reads a TAP made here through the file dialog (a refused name
# warns and leaves the dialog open), the list shows one line per block with
# the first selected, and a click moves the selection. Then LOAD "" in the
# emulator runs the program, which sets a green border and prints a word:
#   traps    "Tape traps" on, the ROM trap loads it at once;
#   signal   "Tape traps" switched off in the window, Play, and the ROM
#            reads the signal;
#   edit     the program in a TZX after an archive-info block: " View "
#            shows the info, " Delete " asks and removes its line, and the
#            trap loads the program from what is left.
# " Close " hides the window at the end.
. "$(dirname "$0")/lib.sh"
WAY=${1:?traps, signal or edit}

start_xvfb 24
TAPES="$SCRATCH/tapes"
mkdir -p "$TAPES"
printf '10 BORDER 4\n20 PRINT "TAPEOK"\n' >"$SCRATCH/prog.bas"
zmakebas -a 10 -n prog -o "$TAPES/prog.tap" "$SCRATCH/prog.bas" || fail "zmakebas failed"
IMAGE=prog.tap COUNT=2
if [ "$WAY" = edit ]; then
    # TZX 1.20: an archive info with a title, then the TAP's two blocks as
    # standard-speed blocks (pause 1000 ms, then the TAP block as it is).
    {
        printf 'ZXTape!\x1a\x01\x14'
        printf '\x32\x0c\x00\x01\x00\x09Tape test'
        printf '\x10\xe8\x03'; head -c 21 "$TAPES/prog.tap"
        printf '\x10\xe8\x03'; tail -c +22 "$TAPES/prog.tap"
    } >"$TAPES/prog.tzx"
    IMAGE=prog.tzx COUNT=4 # the file's header has a line of its own
fi
write_config <<CONFIG
Mode 48
Tapes_path $TAPES
CONFIG
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

shown() { xdotool search --onlyvisible --name "^$1\$"; }
focus_box() { xdotool windowfocus --sync "$(shown "$1" | head -n1)" || fail "cannot focus \"$1\""; }

TAPE_BUTTON=$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+108\\+0 " { print $1; exit }')
[ -n "$TAPE_BUTTON" ] || fail "no Virtual Tape button in the toolbar"
shown VirtualTape_main >/dev/null && fail "the tape window shows before it is asked for"
xdotool mousemove --window "$TAPE_BUTTON" 9 9 click 1
wait_for 10 shown VirtualTape_main || fail "the Virtual Tape button did not show the tape window"
TAPE=$(shown VirtualTape_main | head -n1)
# No window manager: both windows sit at +0+0. Below the main window the
# tape window leaves the screen to be seen.
xdotool windowmove --sync "$TAPE" 0 300

# The tape window's windows, one a line: parent, id, width, height, x, y
# (x and y on the screen).
windows() {
    xwininfo -tree -id "$TAPE" | awk '
        match($0, /0x[0-9a-f]+ /) {
            at = RSTART; id = substr($0, RSTART, RLENGTH - 1); up[at] = id
            if (match($0, /[0-9]+x[0-9]+[-+][0-9]+[-+][0-9]+  [-+][0-9]+[-+][0-9]+/)) {
                n = split(substr($0, RSTART, RLENGTH), g, /[x+ -]+/)
                print up[at - 3], id, g[1], g[2], g[5], g[6]
            }
        }'
}
# The k-th child from the left of the row that has n children (the lowest
# such row when `lowest` is given).
in_row() {
    windows | awk -v n="$1" -v k="$2" -v lowest="${3:-}" '
        { kids[$1]++; line[NR] = $0; parent[NR] = $1 }
        END {
            for (p in kids) if (kids[p] == n) {
                for (i = 1; i <= NR; i++) if (parent[i] == p) { split(line[i], f, " "); y = f[6]; break }
                if (row == "" || (lowest != "" && y > best)) { row = p; best = y }
            }
            for (i = 1; i <= NR; i++) if (parent[i] == row) { split(line[i], f, " "); print f[5], f[2] }
        }' | sort -n | awk -v k="$2" 'NR == k { print $2 }'
}
click() { xdotool mousemove --window "$1" "${2:-8}" "${3:-8}" click 1; }

LIST=$(windows | awk '$3 >= 400 && $4 >= 100 { id = $2 } END { print id }')
LOAD=$(in_row 10 1)
PLAY=$(in_row 10 5)
DELETE=$(in_row 10 9)
VIEW=$(in_row 10 10)
TRAPS=$(in_row 5 5 lowest)
[ -n "$LIST" ] && [ -n "$LOAD" ] && [ -n "$PLAY" ] && [ -n "$TRAPS" ] || fail "tape window layout not found"

# The list's lines as bands of rows that differ from the background, one
# a line: first row, last row, and "selected" for a highlighted one.
lines() {
    xwd -silent -id "$LIST" | convert xwd:- -colorspace gray -resize '1x!' -depth 8 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 { v[$2] = $4; n[$4]++; h = $2 + 1 }
            END {
                for (g in n) if (n[g] > most) { most = n[g]; bg = g }
                for (y = 3; y < h - 3; y++) {
                    if (v[y] != bg && v[y - 1] == bg) { start = y; dark = 0 }
                    if (v[y] != bg && v[y] + 0 < 100) dark = 1
                    if (v[y] != bg && v[y + 1] == bg) print start, y, dark ? "selected" : ""
                }
            }'
}
line_count_is() { [ "$(lines | wc -l)" = "$1" ]; }
# The brightness of each row of the list, one a line.
rows() {
    xwd -silent -id "$LIST" | convert xwd:- -colorspace gray -resize '1x!' -depth 8 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 { print $4 }'
}
# Line k of the list (of those at the rows in MIDDLES) is the one that is
# highlighted.
selected_is() {
    rows | awk -v k="$1" -v middles="${MIDDLES[*]}" '
        { v[NR - 1] = $1 }
        END {
            n = split(middles, m, " ")
            for (i = 1; i <= n; i++) if ((v[m[i]] + 0 < 100) != (i == k)) exit 1
        }'
}

line_count_is 0 || fail "the list is not empty before loading: $(lines)"

click "$LOAD"
wait_for 10 shown "Tape image selection" || fail "no \"Tape image selection\" dialog"
focus_box "Tape image selection"
xdotool key ctrl+slash
xdotool type "$SCRATCH/prog.bas"
press Return
wait_for 10 shown Warning || fail "no warning about prog.bas"
focus_box Warning
press Return # "Retry"
wait_for 10 not shown Warning || fail "Retry did not close the warning"
shown "Tape image selection" >/dev/null || fail "the file dialog closed after the warning"
focus_box "Tape image selection"
xdotool key ctrl+slash
xdotool type "$TAPES/$IMAGE"
press Return
wait_for 10 not shown "Tape image selection" || fail "the file dialog stayed open after loading"

# A line a block (and nothing from prog.bas).
wait_for 10 line_count_is $COUNT || fail "the list does not show $COUNT lines: $(lines)"
lines | awk 'NR == 1 && $3 == "selected" { ok = 1 } NR == 2 && $3 == "selected" { ok = 0 } END { exit !ok }' ||
    fail "the first line is not the selected one: $(lines)"
MIDDLES=($(lines | awk '{ print int(($1 + $2) / 2) }'))
click "$LIST" 40 "${MIDDLES[1]}"
wait_for 10 selected_is 2 || fail "a click on line 2 did not select it"
sleep 0.5 # two clicks close together would be a double click
click "$LIST" 40 "${MIDDLES[0]}"
wait_for 10 selected_is 1 || fail "a click on line 1 did not select it"

if [ "$WAY" = edit ]; then
    sleep 0.5
    click "$LIST" 40 "${MIDDLES[1]}"
    wait_for 10 selected_is 2 || fail "a click on the archive info did not select it"
    click "$VIEW"
    wait_for 10 shown "Archive Info" || fail "View did not show the archive info"
    "$E2E_SCREEN" close "$(shown "Archive Info" | head -n1)"
    wait_for 10 not shown "Archive Info" || fail "the archive info did not close"
    click "$DELETE"
    wait_for 10 shown Question || fail "Delete did not ask"
    focus_box Question
    press Return # " Yes "
    wait_for 10 not shown Question || fail "the question did not close"
    wait_for 10 line_count_is 3 || fail "the deleted block's line is still there: $(lines)"
    wait_for 10 selected_is 2 || fail "the program's header, now line 2, is not selected"
fi

border_is() {
    capture "$SCRATCH/border.ppm" && [ "$("$E2E_SCREEN" border "$SCRATCH/border.ppm")" = "$1" ]
}
border_is 4 && fail "the border is green before loading"
load() {
    focus_screen
    press l o a d space apostrophe apostrophe Return
}
case "$WAY" in
traps | edit)
    load
    wait_for 10 shows TAPEOK || fail "the trap did not load and run the program"
    ;;
signal)
    click "$TRAPS" # before LOAD "": the trap acts as soon as the ROM starts loading
    load
    click "$PLAY"
    # The ROM's loading stripes: the signal, not a trap, is being read.
    striped() { capture "$SCRATCH/stripes.ppm" && not "$E2E_SCREEN" border "$SCRATCH/stripes.ppm"; }
    wait_for 20 striped || fail "no loading stripes in the border after Play"
    # The ROM reads a short program in well under half a minute.
    wait_for 60 shows TAPEOK || fail "the ROM did not load and run the program from the signal"
    ;;
*) fail "unknown way $WAY" ;;
esac
border_is 4 || fail "the loaded program did not set the green border"

parent_of() { windows | awk -v w="$1" '$2 == w { print $1 }'; }
# " Close " sits below the loading-method row.
PANE3=$(parent_of "$(parent_of "$(in_row 5 1 lowest)")")
CLOSE=$(windows | awk -v p="$PANE3" '$1 == p { print $6, $2 }' | sort -n | tail -n1 | cut -d" " -f2)
[ -n "$CLOSE" ] || fail "no Close button"
xdotool windowmove --sync "$TAPE" 0 0 # all of it on the screen again
click "$CLOSE"
wait_for 10 not shown VirtualTape_main || fail "\" Close \" did not hide the tape window"
echo "PASS: tape window loads, lists and selects; LOAD \"\" with $WAY"
