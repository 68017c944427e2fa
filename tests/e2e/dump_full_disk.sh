#!/bin/bash
# A window dump onto a disk that fills: the dump ends when the write fails,
# not at the stop. The error box appears at once, the dump icon leaves the
# status bar and the toggle springs back by itself; what was recorded until
# then is a valid WAV of whole frames under the chosen name, and no
# temporary is left. The full disk is a 64 KiB tmpfs when the test may mount
# one, else the emulator runs with a 64 KiB file size limit.
. "$(dirname "$0")/lib.sh"
DISK="$SCRATCH/disk"
mkdir -p "$DISK"
MOUNTED=""
if mount -t tmpfs -o size=64k tmpfs "$DISK" 2>/dev/null; then
    MOUNTED=1
    trap 'umount "$DISK" 2>/dev/null; cleanup' EXIT
else
    printf '#!/bin/sh\ntrap "" XFSZ\nulimit -f 64\nexec "%s" "$@"\n' "$MORVELIN" >"$SCRATCH/limited"
    chmod +x "$SCRATCH/limited"
    MORVELIN="$SCRATCH/limited"
fi

write_config <<CONFIG
Sound 0
CONFIG
start_xvfb 24
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"

DUMP=$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+176\\+0 " { print $1; exit }')
[ -n "$DUMP" ] || fail "no dump toggle on the toolbar"
toggle_looks() { xwd -silent -id "$DUMP" | convert xwd:- ppm:"$1" || fail "capture of the toggle failed"; }
status_icons() {
    local n=0 w
    for w in $(xwininfo -root -tree | awk '/ 14x[0-9]+\+/ { print $1 }'); do
        xwininfo -id "$w" | grep -q "Map State: IsViewable" && n=$((n + 1))
    done
    echo "$n"
}
status_icons_are() { [ "$(status_icons)" = "$1" ]; }
dump_dialog() {
    local w
    w=$(xdotool search --onlyvisible --name '^Dump sound into file$' | head -n1)
    [ -n "$w" ] && echo "$w"
}
error_box() { xdotool search --onlyvisible --name '^Error$' >/dev/null; }

toggle_looks "$SCRATCH/off.ppm"
xdotool mousemove --window "$DUMP" 9 9 click 1
wait_for 10 dump_dialog || fail "no file dialog from the dump toggle"
xdotool windowfocus --sync "$(dump_dialog)" || fail "cannot focus the file dialog"
# The selection text holds the working directory: replace it with the full name.
xdotool key ctrl+slash # select all: the typing replaces it
xdotool type --delay 40 "$DISK/take1"
xdotool key Return
wait_for 10 not dump_dialog || fail "the file dialog stayed after OK"
wait_for 10 error_box || fail "no error box when the disk filled"
wait_for 10 status_icons_are 1 || fail "the dump icon stayed after the disk filled"
# The box covers the toolbar: close it before looking at the toggle.
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Error$' | head -n1)"
xdotool key Return
wait_for 10 not error_box || fail "the error box did not close"
toggle_looks "$SCRATCH/now.ppm"
cmp -s "$SCRATCH/off.ppm" "$SCRATCH/now.ppm" || fail "the toggle stayed set after the disk filled"
grep -q "Sound dump into $DISK/\.take1\.wav\.morvelin-" "$SCRATCH/out.log" || fail "no word of the temporary name"

WAV="$DISK/take1.wav"
[ -e "$WAV" ] || fail "the recording is lost: $(ls -A "$DISK")"
[ "$(ls -A "$DISK")" = take1.wav ] || fail "left beside it: $(ls -A "$DISK")"
u32() { od -An -tu4 -j"$1" -N4 "$WAV" | tr -d ' '; }
size=$(stat -c %s "$WAV")
[ "$(dd if="$WAV" bs=1 count=4 2>/dev/null)" = RIFF ] || fail "no RIFF at the start"
[ "$(u32 4)" = $((size - 8)) ] || fail "RIFF size $(u32 4) in a file of $size bytes"
[ "$(u32 40)" = $((size - 44)) ] || fail "data size $(u32 40) in a file of $size bytes"
[ $(((size - 44) % 3528)) = 0 ] || fail "$((size - 44)) bytes of samples are not whole frames"
[ "$size" -gt $((44 + 3528)) ] || fail "only $size bytes kept"
echo "PASS: dump on a full disk${MOUNTED:+ (tmpfs)}: $(((size - 44) / 3528)) frames kept"
