# Shared by the Xlib-mode and lamp window tests (sourced after lib.sh).

# A program of programs/ loaded from its tape on the given model by the
# headless runner (LOAD "" through the trap) and left waiting for its first
# key, saved as the quick snapshot the emulator's F3 loads.
program_snapshot() {
    local name=$1 model=$2
    mkdir -p "$SCRATCH/work"
    env -C "$E2E_TESTROOT" "$E2E_HEADLESS" --model "$model" --tape "$E2E_PROGRAMS/$name.tap" \
        --type-at '100:load ""\n' --frames 400 --save-snapshot "$SCRATCH/work/snap.z80" \
        >"$SCRATCH/headless.log" 2>&1 || fail "the headless runner could not make the $name snapshot: $(cat "$SCRATCH/headless.log")"
}

# The emulator ends here, whatever it was doing.
stop_emulator() {
    if [ -n "$EMU_PID" ]; then kill "$EMU_PID" 2>/dev/null; wait "$EMU_PID" 2>/dev/null; fi
    EMU_PID=""
}

# The distinct pictures the screen shows (both FLASH phases when it has
# FLASH cells), each captured while the emulator is paused (F4) so that no
# capture falls between the requests of a redraw: prints their checksums,
# sorted, and keeps the pictures as NAME-CHECKSUM.ppm. Gives up after the
# given number of tries; two distinct pictures end it early.
pictures() {
    local name=$1 tries=${2:-20} seen=() sum i
    for ((i = 0; i < tries; i++)); do
        press F4
        sleep 0.2
        capture "$SCRATCH/pic.ppm"
        press F4
        sum=$(md5sum <"$SCRATCH/pic.ppm" | cut -c1-32)
        cp "$SCRATCH/pic.ppm" "$SCRATCH/$name-$sum.ppm"
        case " ${seen[*]} " in *" $sum "*) ;; *) seen+=("$sum") ;; esac
        [ ${#seen[@]} -ge 2 ] && break
        # Runs of different lengths between the captures, so that they do
        # not all fall at the same point of the 33-frame FLASH period.
        sleep "0.$(((i * 3 + 1) % 10))"
    done
    printf '%s\n' "${seen[@]}" | sort
}

# The X request log of the running emulator (MORVELIN_X_REQUEST_LOG), one
# line a frame: "requests R points P rectangles N".
REQUEST_LOG="$SCRATCH/requests.log"
log_lines() { wc -l <"$REQUEST_LOG"; }
# Sums of the requests, points and rectangles of the frames after line $1.
log_sums() {
    tail -n +"$(($1 + 1))" "$REQUEST_LOG" | awk '{ r += $2; p += $4; n += $6; f++ } END { print r + 0, p + 0, n + 0, f + 0 }'
}
