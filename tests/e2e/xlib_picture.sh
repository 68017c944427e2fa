#!/bin/bash
# The Xlib refresh method shows the same pixels as the shared-memory one, at
# the given depth and size (1 single, 2 double), on the 128K: OpenSE's
# start-up screen; a pattern with every attribute value (ink, paper,
# BRIGHT, FLASH in both phases) written while the picture shows; and the
# shadow screen switched in after two border changes within 50 ms (the
# last, red, must be the one shown). Each mode runs the same snapshot of
# programs/xlib_scene.asm, loaded with F3; a space starts each scene.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/xlib_lib.sh"
DEPTH=$1 SIZE=$2
GEOMETRY=$([ "$SIZE" = 2 ] && echo 640x480 || echo 320x240)

start_xvfb "$DEPTH"
program_snapshot xlib_scene 128

# Runs the scenes with Screen_Refresh_Rate $1; the pictures' checksums go
# to $SCRATCH/$2.boot, .a and .b.
run_mode() {
    local rate=$1 tag=$2
    write_config <<CONFIG
Mode 128
Screen_Refresh_Rate $rate
Screen_Size $SIZE
Sound 0
CONFIG
    start_emulator "$GEOMETRY"
    wait_for 20 boot_screen_shown || fail "$tag: no OpenSE boot screen"
    focus_screen
    pictures "$tag-boot" 1 >"$SCRATCH/$tag.boot"
    press F3
    wait_for 10 shows "Code: xlib_scen" || fail "$tag: F3 did not load the snapshot"
    press space
    sleep 1
    pictures "$tag-a" >"$SCRATCH/$tag.a"
    press space
    sleep 1
    pictures "$tag-b" >"$SCRATCH/$tag.b"
    stop_emulator
}

run_mode 50 shm
run_mode 0 xlib
for scene in boot a b; do
    [ -s "$SCRATCH/shm.$scene" ] || fail "no shared-memory picture of scene $scene"
    if ! cmp -s "$SCRATCH/shm.$scene" "$SCRATCH/xlib.$scene"; then
        for s in $(cat "$SCRATCH/xlib.$scene"); do
            "$E2E_SCREEN" same "$SCRATCH/shm-$scene-$(head -n1 "$SCRATCH/shm.$scene").ppm" "$SCRATCH/xlib-$scene-$s.ppm"
        done
        fail "scene $scene: Xlib pictures $(tr '\n' ' ' <"$SCRATCH/xlib.$scene")differ from shared-memory ones $(tr '\n' ' ' <"$SCRATCH/shm.$scene")"
    fi
done
[ "$(wc -l <"$SCRATCH/shm.a")" = 2 ] || fail "scene a did not show both FLASH phases"
[ "$(wc -l <"$SCRATCH/shm.b")" = 2 ] || fail "scene b did not show both FLASH phases"
b=$(head -n1 "$SCRATCH/xlib.b")
[ "$("$E2E_SCREEN" border "$SCRATCH/xlib-b-$b.ppm")" = 2 ] || fail "the border is not red after two changes within 50 ms"
echo "PASS: Xlib and shared-memory pictures alike at depth $DEPTH, size $SIZE"
