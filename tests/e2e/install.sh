#!/bin/bash
# make install's tree: the program, the runner, the icons and the ROM images
# under share/morvelin, a man page that renders without warnings and a menu
# entry that validates. The installed program, started from a directory with
# no resources/ or icons/ of its own, finds both in the installed data
# directory: it boots and its toolbar shows its icons.
. "$(dirname "$0")/lib.sh"

STAGE="$SCRATCH/stage"
DESTDIR="$STAGE" cmake --install "$E2E_BUILD" --prefix /usr/local >"$SCRATCH/install.log" 2>&1 ||
    fail "install failed: $(cat "$SCRATCH/install.log")"
P="$STAGE/usr/local"
for f in bin/morvelin bin/morvelin-headless share/morvelin/resources/48.rom share/morvelin/resources/128.rom \
    share/morvelin/resources/128p.rom share/morvelin/icons/play.xpm share/morvelin/icons/reset.xpm \
    share/man/man1/morvelin.1 share/applications/morvelin.desktop share/pixmaps/morvelin.xpm; do
    [ -f "$P/$f" ] || fail "the install has no $f"
done
[ -x "$P/bin/morvelin" ] || fail "the installed program is not executable"
[ "$(stat -c %s "$P/share/morvelin/resources/128.rom")" = 32768 ] || fail "128.rom is not 32 KiB"

warnings=$(groff -t -ww -man -z "$P/share/man/man1/morvelin.1" 2>&1)
[ -z "$warnings" ] || fail "the man page gives warnings: $warnings"
MANWIDTH=80 man -l "$P/share/man/man1/morvelin.1" 2>/dev/null | grep -q "Joystick_Type" ||
    fail "man -l does not render the configuration keys"
desktop-file-validate "$P/share/applications/morvelin.desktop" || fail "the menu entry does not validate"
"$P/bin/morvelin" --version | grep -q "^morvelin [0-9]" || fail "--version prints no version"

start_xvfb 24
mkdir -p "$SCRATCH/elsewhere" "$SCRATCH/home"
echo "e2e:x:$(id -u):$(id -g):e2e:$SCRATCH/home:/bin/sh" >"$SCRATCH/passwd"
env -C "$SCRATCH/elsewhere" MORVELIN_DATADIR="$P/share/morvelin" LD_PRELOAD=libnss_wrapper.so \
    NSS_WRAPPER_PASSWD="$SCRATCH/passwd" NSS_WRAPPER_GROUP=/etc/group \
    "$P/bin/morvelin" >"$SCRATCH/out.log" 2>&1 &
EMU_PID=$!
wait_for 15 xdotool search --onlyvisible --class Morvelin || fail "no main window"
SCREEN=$(xwininfo -root -tree | awk '$0 ~ " 320x240\\+" { print $1; exit }')
[ -n "$SCREEN" ] || fail "no drawing area"
wait_for 20 boot_screen_shown || fail "the installed program did not boot from its data directory"
grep -q "was looked for" "$SCRATCH/out.log" && fail "a data file was not found: $(cat "$SCRATCH/out.log")"
PAUSE=$(xwininfo -root -tree | awk '$0 ~ " 19x19\\+20\\+0 " { print $1; exit }')
[ -n "$PAUSE" ] || fail "no pause button"
xwd -silent -id "$PAUSE" | convert xwd:- ppm:"$SCRATCH/pause.ppm"
"$E2E_SCREEN" colour "$SCRATCH/pause.ppm" 000000 >/dev/null || fail "the pause button shows no icon"
echo "PASS: the installed tree, its man page and menu entry, and the program run from elsewhere"
