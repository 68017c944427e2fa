// Typed text as timed key chords; see autotype.h. Nothing here knows a ROM:
// what to type for LOAD "" is the caller's choice.
#include "core/autotype.h"

#include <cstring>

#include "core/keyboard.h"

namespace {

constexpr char kCapsShift = '^', kSymbolShift = '$';

// Characters typed with SYMBOL SHIFT and the key that carries them.
struct Symbol {
    char ch, key;
};
// clang-format off
const Symbol kSymbols[] = {
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'},  // digit row
    {'&', '6'}, {'\'', '7'}, {'(', '8'}, {')', '9'}, {'_', '0'},
    {'<', 'R'}, {'>', 'T'}, {';', 'O'}, {'"', 'P'},              // top letter row
    {'^', 'H'}, {'-', 'J'}, {'+', 'K'}, {'=', 'L'},              // middle row
    {':', 'Z'}, {'?', 'C'}, {'/', 'V'}, {'*', 'B'}, {',', 'N'},  // bottom row
    {'.', 'M'},
};
// Keys that are no character, by the names the braces give them.
struct Named {
    const char *name;
    KeyChord chord;
};
const Named kNamed[] = {
    {"ENTER", {{'\n', 0}}},
    {"SPACE", {{' ', 0}}},
    {"UP", {{kCapsShift, '7'}}},     // the 128K menus move with these
    {"DOWN", {{kCapsShift, '6'}}},
    {"LEFT", {{kCapsShift, '5'}}},
    {"RIGHT", {{kCapsShift, '8'}}},
    {"BREAK", {{kCapsShift, ' '}}},
    {"DELETE", {{kCapsShift, '0'}}},
    {"EDIT", {{kCapsShift, '1'}}},
    {"PAUSE", {{0, 0}}},             // nothing pressed for one chord's time
};
// clang-format on

bool ChordFor(char c, KeyChord &out) {
    out = KeyChord{{0, 0}};
    if (c >= 'a' && c <= 'z')
        out.keys[0] = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
        out = KeyChord{{kCapsShift, c}};
    else if ((c >= '0' && c <= '9') || c == ' ' || c == '\n')
        out.keys[0] = c;
    else
        for (const Symbol &s : kSymbols)
            if (s.ch == c) out = KeyChord{{kSymbolShift, s.key}};
    return out.keys[0] != 0;
}

// The machine's own queue.
struct AutoTyper {
    std::vector<KeyChord> chords; // what is still to be typed
    long frame = 0;               // frames since the queue started (negative: waiting)
    KeyChord pressed{{0, 0}};     // what it holds down now
} typer;

void Press(const KeyChord &chord, bool down) {
    for (char k : chord.keys)
        if (k) SpectrumKey(k, down);
}

} // namespace

bool ParseKeyText(const std::string &text, std::vector<KeyChord> &chords, std::string *error) {
    chords.clear();
    for (size_t i = 0; i < text.size(); i++) {
        KeyChord chord;
        if (text[i] == '{') {
            size_t end = text.find('}', i);
            std::string name = end == std::string::npos ? "" : text.substr(i + 1, end - i - 1);
            const Named *found = nullptr;
            for (const Named &n : kNamed)
                if (name == n.name) found = &n;
            if (!found) {
                if (error) *error = "unknown key name {" + name + "}";
                return false;
            }
            chords.push_back(found->chord);
            i = end;
            continue;
        }
        if (!ChordFor(text[i], chord)) {
            if (error) *error = std::string("cannot type '") + text[i] + "' on the Spectrum keyboard";
            return false;
        }
        chords.push_back(chord);
    }
    return true;
}

bool KeyChordAt(const std::vector<KeyChord> &chords, long frames, KeyChord &held) {
    if (frames < 0) return false;
    long i = frames / (kHoldFrames + kReleaseFrames);
    long phase = frames % (kHoldFrames + kReleaseFrames);
    if (i >= long(chords.size()) || phase >= kHoldFrames) return false;
    held = chords[size_t(i)];
    return true;
}

void AutoTypeStart(const std::vector<KeyChord> &chords, long delay) {
    AutoTypeReset();
    typer.chords = chords;
    typer.frame = -delay;
}

void AutoTypeFrame() {
    if (typer.chords.empty()) return;
    KeyChord now{{0, 0}};
    bool holding = KeyChordAt(typer.chords, typer.frame, now);
    if (memcmp(&now, &typer.pressed, sizeof now) != 0) {
        Press(typer.pressed, false);
        if (holding) Press(now, true);
        typer.pressed = now;
    }
    typer.frame++;
    if (typer.frame >= long(typer.chords.size()) * (kHoldFrames + kReleaseFrames)) AutoTypeReset();
}

bool AutoTypeBusy() { return !typer.chords.empty(); }

void AutoTypeReset() {
    Press(typer.pressed, false);
    typer = AutoTyper();
}
