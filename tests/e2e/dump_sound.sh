#!/bin/bash
# The sound dump from the toolbar, with the sound device off. Setting the
# dump toggle asks for a file name and leaves the toggle off (Cancel starts
# nothing); the dialog's OK starts the dump: the status bar shows the dump
# icon, the toggle is set, and the samples go to a hidden temporary beside the
# target. With "stop" the toggle is released, a second dump of the same
# name is confirmed in the overwrite question and released too, leaving the
# old file alone until it is complete, before quitting; with "exit"
# the program is quit with F10 while the dump runs and the exit handler
# completes it. Either way the target is then a RIFF WAVE of 16-bit stereo
# at 44100 Hz whose size fields match the file, holding whole frames of
# samples: at least one second of them after two seconds of dumping (frames
# that a loaded machine runs late are never made up, so no more is sure).
. "$(dirname "$0")/lib.sh"
MODE=$1
WORK="$SCRATCH/work"

write_config <<CONFIG
Sound 0
CONFIG
start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

# The dump toggle: 19x19 at x 176 on the toolbar.
DUMP=$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+176\\+0 " { print $1; exit }')
[ -n "$DUMP" ] || fail "no dump toggle on the toolbar"
toggle_looks() { # the toggle's pixels, into the named file
    xwd -silent -id "$DUMP" | convert xwd:- ppm:"$1" || fail "capture of the toggle failed"
}
# Mapped status-bar icons (14 pixels wide): the model icon, and the dump icon while a dump runs.
status_icons() {
    local n=0 w
    for w in $(xwininfo -root -tree | awk '/ 14x[0-9]+\+/ { print $1 }'); do
        xwininfo -id "$w" | grep -q "Map State: IsViewable" && n=$((n + 1))
    done
    echo "$n"
}
status_icons_are() { [ "$(status_icons)" = "$1" ]; }
dump_dialog() { # prints the file dialog's window; fails when it is not shown
    local w
    w=$(xdotool search --onlyvisible --name '^Dump sound into file$' | head -n1)
    [ -n "$w" ] && echo "$w"
}
open_dump_dialog() {
    xdotool mousemove --window "$DUMP" 9 9 click 1
    wait_for 10 dump_dialog || fail "no file dialog from the dump toggle"
    xdotool windowfocus --sync "$(dump_dialog)" || fail "cannot focus the file dialog"
}
temporaries() { ls -A "$WORK" | grep -c '^\.take1\.wav\.morvelin-'; }

status_icons_are 1 || fail "$(status_icons) status icons before any dump"
toggle_looks "$SCRATCH/off.ppm"

# Set and cancelled: nothing starts, the toggle is off again.
open_dump_dialog
xdotool key Escape
wait_for 10 not dump_dialog || fail "Cancel did not close the file dialog"
toggle_looks "$SCRATCH/now.ppm"
cmp -s "$SCRATCH/off.ppm" "$SCRATCH/now.ppm" || fail "the toggle stayed set after Cancel"
status_icons_are 1 || fail "a status icon appeared though no dump started"

# The selection text starts as the working directory: the name goes after it.
open_dump_dialog
xdotool type --delay 60 take1
xdotool key Return
wait_for 10 not dump_dialog || fail "the file dialog stayed after OK"
wait_for 10 status_icons_are 2 || fail "no dump icon in the status bar"
toggle_looks "$SCRATCH/now.ppm"
cmp -s "$SCRATCH/off.ppm" "$SCRATCH/now.ppm" && fail "the toggle is not set while the dump runs"
[ "$(temporaries)" = 1 ] || fail "no temporary file beside the target: $(ls -A "$WORK")"
[ -e "$WORK/take1.wav" ] && fail "the target exists before the dump is complete"
sleep 2

if [ "$MODE" = stop ]; then
    xdotool mousemove --window "$DUMP" 9 9 click 1
    wait_for 10 status_icons_are 1 || fail "the dump icon stayed after the toggle was released"
    wait_for 10 test -e "$WORK/take1.wav" || fail "no take1.wav after the dump stopped"
    toggle_looks "$SCRATCH/now.ppm"
    cmp -s "$SCRATCH/off.ppm" "$SCRATCH/now.ppm" || fail "the toggle stayed set after the dump stopped"

    # The same name again: the overwrite question; Escape is its "Overwrite".
    first=$(stat -c %s "$WORK/take1.wav")
    open_dump_dialog
    xdotool type --delay 60 take1
    xdotool key Return
    wait_for 10 xdotool search --onlyvisible --name '^Warning$' || fail "no overwrite question for take1.wav"
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Warning$' | head -n1)"
    xdotool key Escape
    wait_for 10 not dump_dialog || fail "the file dialog stayed after Overwrite"
    wait_for 10 status_icons_are 2 || fail "no dump icon after Overwrite"
    [ "$(stat -c %s "$WORK/take1.wav")" = "$first" ] || fail "the old take1.wav changed before the new dump was complete"
    sleep 2
    xdotool mousemove --window "$DUMP" 9 9 click 1
    wait_for 10 status_icons_are 1 || fail "the dump icon stayed after the second dump"
    wait_for 10 test "$(temporaries)" = 0 || fail "the second dump left its temporary file"
    xdotool search --onlyvisible --name '^Error$' >/dev/null && fail "an error box after the second dump"
fi
focus_screen
quit_with_f10
[ "$EMU_STATUS" = 0 ] || fail "exit status $EMU_STATUS after F10 and Yes"
[ -e "$WORK/take1.wav" ] || fail "no take1.wav after the exit"
[ "$(temporaries)" = 0 ] || fail "a temporary file is left: $(ls -A "$WORK")"

# Little-endian fields of the file.
u32() { od -An -tu4 -j"$1" -N4 "$WAV" | tr -d ' '; }
u16() { od -An -tu2 -j"$1" -N2 "$WAV" | tr -d ' '; }
text() { dd if="$WAV" bs=1 skip="$1" count="$2" 2>/dev/null; }
WAV="$WORK/take1.wav"
size=$(stat -c %s "$WAV")
[ "$(text 0 4)" = RIFF ] || fail "no RIFF at the start"
[ "$(text 8 8)" = "WAVEfmt " ] || fail "no 'WAVEfmt ' at 8"
[ "$(text 36 4)" = data ] || fail "no data chunk at 36"
while read -r at width want what; do
    got=$("u$width" "$at")
    [ "$got" = "$want" ] || fail "$what at $at is $got, not $want"
done <<FIELDS
4 32 $((size - 8)) RIFF size (file size - 8)
16 32 16 format chunk size
20 16 1 format (PCM)
22 16 2 channels
24 32 44100 rate
28 32 176400 bytes a second
32 16 4 bytes a sample pair
34 16 16 bits a sample
40 32 $((size - 44)) data size (file size - 44)
FIELDS
data=$((size - 44))
[ $((data % 3528)) = 0 ] || fail "$data bytes of samples are not whole frames of 882 pairs"
[ "$data" -ge 176400 ] || fail "only $data bytes of samples after two seconds of dumping"
echo "PASS: sound dump ($MODE): $((data / 3528)) frames, $size bytes"
