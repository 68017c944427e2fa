# Shared by the window tests: a private Xvfb, the emulator in a scratch
# directory with its own home (libnss-wrapper), keys through XTEST, and
# captures of the drawing area. Everything started here is stopped by its
# process id when the test ends, however it ends.
#
# The test's environment names: MORVELIN (the program), E2E_SCREEN (the
# capture checker), E2E_TESTROOT (holds resources/), E2E_ICONS (icons/).
set -u

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/morvelin-e2e.XXXXXX")
XVFB_PID=""
EMU_PID=""
EMU_ARGS=() # arguments for the emulator after its name
ROM="$E2E_TESTROOT/resources/48.rom" # OpenSE BASIC: its character set is what the screen shows
# A sanitizer build must accept libnss-wrapper preloaded before it; the
# toolkit's own allocations live as long as the process.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"
export NSS_WRAPPER_DISABLE_DEEPBIND=1

cleanup() {
    if [ -n "$EMU_PID" ]; then kill "$EMU_PID" 2>/dev/null; wait "$EMU_PID" 2>/dev/null; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
    rm -rf "$SCRATCH"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    if [ -s "$SCRATCH/out.log" ]; then echo "--- emulator output"; cat "$SCRATCH/out.log"; fi
    if [ -s "$SCRATCH/xvfb.log" ]; then echo "--- Xvfb output"; cat "$SCRATCH/xvfb.log"; fi
    exit 1
}

# Polls a command until it succeeds, for at most the given seconds.
wait_for() {
    local seconds=$1; shift
    local tries=$((seconds * 10))
    while [ $tries -gt 0 ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

not() { ! "$@"; }

# An X server of the given depth on a display number it chooses itself.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 800x600x"$1" -nolisten tcp -noreset 3>"$SCRATCH/displayfd" >"$SCRATCH/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_for 15 grep -q . "$SCRATCH/displayfd" || fail "Xvfb did not start: $(cat "$SCRATCH/xvfb.log")"
    export DISPLAY=":$(head -n1 "$SCRATCH/displayfd")"
    wait_for 10 xdpyinfo || fail "Xvfb on $DISPLAY does not answer"
}

# A configuration file in the scratch home, from the lines given on stdin.
write_config() {
    mkdir -p "$SCRATCH/home"
    { echo "morvelin configuration file v1.24"; cat; echo "End of .morvelin file"; } >"$SCRATCH/home/.morvelin"
}

# Starts the emulator; sets EMU_PID, WINDOW (the main window) and SCREEN
# (the drawing area's window, WIDTHxHEIGHT given, default 320x240).
start_emulator() {
    local size=${1:-320x240}
    mkdir -p "$SCRATCH/work" "$SCRATCH/home"
    cp -r "$E2E_TESTROOT/resources" "$SCRATCH/work/resources"
    cp -r "$E2E_ICONS" "$SCRATCH/work/icons"
    echo "e2e:x:$(id -u):$(id -g):e2e:$SCRATCH/home:/bin/sh" >"$SCRATCH/passwd"
    env -C "$SCRATCH/work" LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD="$SCRATCH/passwd" \
        NSS_WRAPPER_GROUP=/etc/group "$MORVELIN" "${EMU_ARGS[@]}" >"$SCRATCH/out.log" 2>&1 &
    EMU_PID=$!
    wait_for 15 xdotool search --onlyvisible --class Morvelin || fail "no main window"
    WINDOW=$(xdotool search --onlyvisible --class Morvelin | head -n1)
    SCREEN=$(xwininfo -root -tree | awk -v s="$size" '$0 ~ " " s "\\+" { print $1; exit }')
    [ -n "$SCREEN" ] || fail "no $size drawing area in the window tree"
}

# Keys go to the screen: focus on the window, pointer over the picture.
focus_screen() {
    xdotool windowfocus --sync "$WINDOW" || fail "cannot focus the window"
    xdotool mousemove --window "$SCREEN" 150 120
}

# Captures the drawing area into the named PPM file.
capture() {
    xwd -silent -id "$SCREEN" | convert xwd:- ppm:"$1" || fail "capture failed"
}

# The text is on the screen (in the ROM's glyphs), checked on a new capture.
shows() {
    capture "$SCRATCH/now.ppm" && "$E2E_SCREEN" find "$SCRATCH/now.ppm" "$ROM" "$1"
}

# Presses keys one after the other, each held long enough for the ROM's
# keyboard scan (it reads the keys once a frame) and let go long enough for
# a repeated key to count again. A key may be a chord: "Alt_L+z".
press() {
    local args=() k
    for k in "$@"; do
        args+=(keydown "$k" sleep 0.1 keyup "$k" sleep 0.12)
    done
    xdotool "${args[@]}"
}

# Types text as a Spectrum user would on a PC keyboard through the key map.
type_text() {
    local keys=() i ch
    for ((i = 0; i < ${#1}; i++)); do
        ch=${1:i:1}
        case "$ch" in
        [a-z0-9]) keys+=("$ch") ;;
        " ") keys+=(space) ;;
        "+") keys+=(equal) ;;  # SYMBOL SHIFT + K
        ",") keys+=(comma) ;;
        ";") keys+=(semicolon) ;;
        "-") keys+=(minus) ;;
        ".") keys+=(period) ;;
        *) fail "type_text cannot type '$ch'" ;;
        esac
    done
    press "${keys[@]}"
}

# Waits for the emulator to end; sets EMU_STATUS.
wait_exit() {
    local tries=100
    while kill -0 "$EMU_PID" 2>/dev/null && [ $tries -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
    kill -0 "$EMU_PID" 2>/dev/null && fail "the emulator did not exit"
    wait "$EMU_PID"
    EMU_STATUS=$?
    EMU_PID=""
}

# F10, then " Yes " in the question box (its default button).
quit_with_f10() {
    press F10
    wait_for 10 xdotool search --onlyvisible --name '^Question$' || fail "no question box after F10"
    local q
    q=$(xdotool search --onlyvisible --name '^Question$' | head -n1)
    xdotool windowfocus --sync "$q"
    press Return
    wait_exit
}

# The server's key auto-repeat is "on" or "off".
autorepeat_is() { xset q | grep -q "auto repeat:  $1 "; }

boot_screen_shown() { shows "1981 Nine Tiles Networks Ltd"; }
