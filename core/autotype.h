// Typing into the emulated machine as a user would, a key chord at a time:
// each chord is held for kHoldFrames frames and then let go for
// kReleaseFrames, so that the ROM's once-a-frame keyboard scan sees every
// press, repeated keys included. Used by the headless runner's --type-at and
// by the window when a tape given on the command line is loaded.
// Ways in: ParseKeyText(), KeyChordAt(), AutoTypeStart(), AutoTypeFrame().
#pragma once
#include <string>
#include <vector>

// Up to two Spectrum keys held together, by the key map's names
// (SpectrumKey): letters A-Z, digits, ' ' SPACE, '\n' ENTER, '^' CAPS SHIFT,
// '$' SYMBOL SHIFT; 0 = none.
struct KeyChord {
    char keys[2];
};

constexpr long kHoldFrames = 3, kReleaseFrames = 6;

// Turns text into chords: lower-case letters are their keys, capitals add
// CAPS SHIFT, digits, space and "\n" are their keys, the signs printed on
// the keys are SYMBOL SHIFT with their key, and names in braces are keys
// that are no character: {ENTER} {UP} {DOWN} {LEFT} {RIGHT} (CAPS SHIFT +
// 7/6/5/8) {BREAK} {DELETE} {EDIT} {SPACE}, and {PAUSE}, nothing pressed
// for one chord's time (a ROM that takes a moment to answer). Returns false and a short reason
// in *error for anything the keyboard cannot type.
bool ParseKeyText(const std::string &text, std::vector<KeyChord> &chords, std::string *error);

// The chord held `frames` frames after a schedule began, or false while
// everything is let go (between chords and after the last).
bool KeyChordAt(const std::vector<KeyChord> &chords, long frames, KeyChord &held);

// The machine's own typing queue: starts typing `chords` after `delay`
// frames, replacing anything still queued. AutoTypeFrame, once a frame
// before the processor runs, presses and lets go only the keys it typed, so
// the user's own keys are left alone.
void AutoTypeStart(const std::vector<KeyChord> &chords, long delay);
void AutoTypeFrame();
bool AutoTypeBusy();
// Lets go whatever the queue holds and forgets it (a reset, a test).
void AutoTypeReset();
