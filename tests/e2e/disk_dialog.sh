#!/bin/bash
# The "Disk image selection" dialog on the Pentagon with the stand-in TR-DOS
# ROM of the disk tests (RANDOMIZE USR 15628 copies sector 1 of drive A to
# sector 2). Drive A comes from ~/.morvelin; a configured image deleted
# before the dialog first opens is made again with an information box;
# "Read only" stops the write and clearing it lets it through, straight into
# the file; "Select" refuses a non-disk file with a warning and converts an
# SCL beside itself; ".fdi" is an error; "Eject" empties the drive.
. "$(dirname "$0")/lib.sh"

start_xvfb 24
DISKS="$SCRATCH/disks"
mkdir -p "$DISKS"
# A 655360-byte image whose sector 1 differs from sector 2.
head -c 655360 /dev/zero >"$DISKS/a.trd"
printf 'SECTOR-ONE-MARK' | dd of="$DISKS/a.trd" conv=notrunc status=none
ORIGINAL="$SCRATCH/a.orig"
cp "$DISKS/a.trd" "$ORIGINAL"
# An SCL with one 1-sector file "game".
{
    printf 'SINCLAIR\x01game    C\x00\x80\xfb\x00\x01'
    head -c 256 /dev/zero | tr '\0' 'G'
    printf '\x00\x00\x00\x00'
} >"$DISKS/game.scl"
echo "not a disk" >"$DISKS/notes.txt"
write_config <<CONFIG
Mode Pentagon
Disks_path $DISKS
Disk1_FileName $DISKS/a.trd
Disk2_FileName $DISKS/b.trd
CONFIG
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
grep -qxF "$DISKS/b.trd - No such file. Creating it." "$SCRATCH/out.log" || fail "no start-up note for b.trd"
[ "$(stat -c %s "$DISKS/b.trd")" = 655360 ] || fail "b.trd was not made at start-up"

shown() { xdotool search --onlyvisible --name "^$1\$"; }
focus_box() { xdotool windowfocus --sync "$(shown "$1" | head -n1)" || fail "cannot focus \"$1\""; }
click() { xdotool mousemove --window "$1" "${2:-8}" "${3:-8}" click 1; }
usr() { # the stand-in ROM's copy of sector 1 to sector 2 of drive A
    focus_screen
    type_text "randomize usr 15628"
    press Return
}
copied() { cmp -s -i 256:0 -n 15 "$DISKS/a.trd" "$DISKS/a.trd"; }
unchanged() { cmp -s "$DISKS/a.trd" "$ORIGINAL"; }

rm "$DISKS/b.trd" # deleted before the dialog first opens
DISK_BUTTON=$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+88\\+0 " { print $1; exit }')
[ -n "$DISK_BUTTON" ] || fail "no Disk selection button in the toolbar"
click "$DISK_BUTTON" 9 9
wait_for 10 shown "Disk image selection" || fail "the button did not show the disk dialog"
DIALOG=$(shown "Disk image selection" | head -n1)
wait_for 10 shown Information || fail "no information box about the deleted b.trd"
[ "$(stat -c %s "$DISKS/b.trd")" = 655360 ] || fail "b.trd was not made again"
focus_box Information
press Return
wait_for 10 not shown Information || fail "the information box stayed"
xdotool windowmove --sync "$DIALOG" 0 300

# Per drive, top to bottom, the row of Read only, Select and Eject: the
# windows with three children inside a window with three children (the
# drive's row), by height on the screen.
buttons() { # drive 1-4, button 1-3
    xwininfo -tree -id "$DIALOG" | awk '
        match($0, /0x[0-9a-f]+ /) {
            at = RSTART; id = substr($0, RSTART, RLENGTH - 1); up[at] = id
            if (match($0, /[0-9]+x[0-9]+[-+][0-9]+[-+][0-9]+  [-+][0-9]+[-+][0-9]+/)) {
                n = split(substr($0, RSTART, RLENGTH), g, /[x+ -]+/)
                print up[at - 3], id, g[5], g[6]
            }
        }' | awk -v d="$1" -v k="$2" '
        { kids[$1]++; x[NR] = $3; y[NR] = $4; id[NR] = $2; p[NR] = $1; up[$2] = $1 }
        END {
            for (i = 1; i <= NR; i++) if (kids[p[i]] == 3 && kids[up[p[i]]] == 3 && !(p[i] in top)) top[p[i]] = y[i]
            n = 0; for (r in top) rows[++n] = r
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (top[rows[j]] < top[rows[i]]) { t = rows[i]; rows[i] = rows[j]; rows[j] = t }
            m = 0; for (i = 1; i <= NR; i++) if (p[i] == rows[d]) { xs[++m] = x[i]; ids[m] = id[i] }
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (xs[j] < xs[i]) { t = xs[i]; xs[i] = xs[j]; xs[j] = t; t = ids[i]; ids[i] = ids[j]; ids[j] = t }
            print ids[k]
        }'
}
RO_A=$(buttons 1 1)
EJECT_A=$(buttons 1 3)
SELECT_C=$(buttons 3 2)
[ -n "$RO_A" ] && [ -n "$EJECT_A" ] && [ -n "$SELECT_C" ] || fail "disk dialog layout not found"

# Read only: the write is refused; cleared: it lands in the file at once.
click "$RO_A"
usr
sleep 3
unchanged || fail "the write went through a read-only drive"
click "$RO_A"
usr
wait_for 15 copied || fail "the sector was not copied into a.trd"
cmp -s -n 256 "$DISKS/a.trd" "$ORIGINAL" || fail "sector 1 changed"
cmp -s -i 512:512 "$DISKS/a.trd" "$ORIGINAL" || fail "the image changed beyond sector 2"

# Select for drive C: a text file warns and the dialog stays; an SCL converts.
click "$SELECT_C"
wait_for 10 shown "Image for disk C selection" || fail "no file dialog for drive C"
focus_box "Image for disk C selection"
xdotool key ctrl+slash
xdotool type "$DISKS/notes.txt"
press Return
wait_for 10 shown Warning || fail "no warning about notes.txt"
focus_box Warning
press Return
wait_for 10 not shown Warning || fail "Retry did not close the warning"
shown "Image for disk C selection" >/dev/null || fail "the file dialog closed after the warning"
focus_box "Image for disk C selection"
xdotool key ctrl+slash
xdotool type "$DISKS/x.fdi"
press Return
wait_for 10 shown Error || fail "no error about .fdi"
focus_box Error
press Return
wait_for 10 not shown Error || fail "the error box stayed"
focus_box "Image for disk C selection"
xdotool key ctrl+slash
xdotool type "$DISKS/game.scl"
press Return
wait_for 10 not shown "Image for disk C selection" || fail "the file dialog stayed open after the SCL"
[ "$(stat -c %s "$DISKS/game.trd" 2>/dev/null)" = 655360 ] || fail "game.scl was not converted to game.trd"
[ "$(head -c 4 "$DISKS/game.trd")" = game ] || fail "game.trd does not list the file"

# Eject: the ROM finds no disk, the file stays as it is.
cp "$DISKS/a.trd" "$ORIGINAL"
printf 'CHANGED-SECTOR1' | dd of="$DISKS/a.trd" conv=notrunc status=none
cp "$DISKS/a.trd" "$ORIGINAL"
click "$EJECT_A"
usr
sleep 3
unchanged || fail "an ejected drive was written"
kill -0 "$EMU_PID" || fail "the emulator died"
echo "disk dialog: ok"
