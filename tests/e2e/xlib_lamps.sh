#!/bin/bash
# The lamps at the right of the status bar, with the sound going to a FIFO
# read at about the real rate, on the 128K running programs/ay_lamps.asm:
# channel A written with volume 15 every frame shows a full green bar,
# channel C on the envelope a full purple one, channel B none; a key writes
# B with 15 once, and its bar then falls 15, 13, 11 ... 1, 0 (one drawing
# every third frame; the captures see some of the steps, in that order);
# F6 clears the lamps at once and keeps them off, F6 again brings them back.
# The program starts at a space after F3 loaded its snapshot.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/xlib_lib.sh"
READER=""
trap '[ -n "$READER" ] && kill "$READER" 2>/dev/null; cleanup' EXIT

start_xvfb 24
program_snapshot ay_lamps 128
mkfifo "$SCRATCH/sound.fifo"
# One frame of 44100 Hz 16-bit stereo about every 20 ms.
{ while dd bs=3528 count=1 iflag=fullblock status=none; do sleep 0.018; done; } <"$SCRATCH/sound.fifo" >/dev/null &
READER=$!
write_config <<CONFIG
Mode 128
Sound 1
Sound_Freq 44100
Sound_Device $SCRATCH/sound.fifo
CONFIG
start_emulator
wait_for 20 boot_screen_shown || fail "no OpenSE boot screen"
LEDS=$(xwininfo -root -tree | awk '$0 ~ / 18x9\+/ { print $1; exit }')
[ -n "$LEDS" ] || fail "no 18x9 lamp area"

# The three bars as "length colour" each (colour green, purple or none),
# from the lamp area's rows 1, 4 and 7.
bars() {
    xwd -silent -id "$LEDS" | convert xwd:- txt:- | awk -F'[,: ]+' '
        NR > 1 && ($2 == 1 || $2 == 4 || $2 == 7) {
            c = index($0, "#008000") ? "green" : index($0, "#800080") ? "purple" : ""
            bar = ($2 - 1) / 3
            if (c != "" && $1 == len[bar]) { len[bar]++; col[bar] = c }
        }
        END { for (b = 0; b < 3; b++) printf "%d %s ", len[b], (len[b] ? col[b] : "none"); print "" }'
}
bars_are() { [ "$(bars)" = "$1" ]; }

focus_screen
press F3
sleep 0.5
press space # the program starts
wait_for 10 bars_are "15 green 0 none 15 purple " || fail "lamps are $(bars), not A green 15, B off, C purple 15"

# B written once: its bar falls by 2 at each drawing.
press space
seen=""
for i in $(seq 40); do
    set -- $(bars)
    [ "$1 $2 $5 $6" = "15 green 15 purple" ] || fail "A and C changed while B fell: $*"
    case " $seen " in *" $3 ") ;; *) seen="$seen $3" ;; esac
    [ "$3" = 0 ] && break
done
echo "B's bar was seen at:$seen"
set -- $seen
[ "$#" -ge 3 ] || fail "B's bar was seen at only$seen"
prev=16
for len; do
    [ "$len" -lt "$prev" ] || fail "B's bar rose:$seen"
    [ "$len" = 0 ] || [ $((len % 2)) = 1 ] || fail "B's bar had an even length $len:$seen"
    prev=$len
done
[ "$prev" = 0 ] || fail "B's bar did not fall to 0:$seen"

press F6
bars_are "0 none 0 none 0 none " || fail "F6 left the lamps as $(bars)"
sleep 0.5
bars_are "0 none 0 none 0 none " || fail "the lamps came back as $(bars) without F6"
press F6
wait_for 5 bars_are "15 green 0 none 15 purple " || fail "F6 again did not bring the lamps back: $(bars)"
echo "PASS: the lamps"
