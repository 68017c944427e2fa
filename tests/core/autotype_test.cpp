// Typing as timed chords on the keyboard matrix.
#include "core/autotype.h"

#include <gtest/gtest.h>

#include "core/keyboard.h"
#include "core/ports.h"

namespace {
std::string Keys(const KeyChord &c) {
    std::string s;
    for (char k : c.keys)
        if (k) s += k;
    return s;
}
} // namespace

TEST(AutoType, TextBecomesTheKeysThatTypeIt) {
    struct Case {
        const char *text;
        const char *keys; // chords separated by '|'
        const char *why;
    } cases[] = {
        {"aZ", "A|^Z", "lower case is the key, capitals add CAPS SHIFT"},
        {"1 \n", "1| |\n", "digits, space and ENTER"},
        {"\"\"", "$P|$P", "the quote is SYMBOL SHIFT + P"},
        {"+,.", "$K|$N|$M", "signs under SYMBOL SHIFT"},
        {"{DOWN}{UP}{ENTER}", "^6|^7|\n", "the 128K menu keys"},
        {"{BREAK}{DELETE}{EDIT}", "^ |^0|^1", "keys that are no character"},
        {"a{PAUSE}b", "A||B", "a pause presses nothing for a chord's time"},
    };
    for (const Case &c : cases) {
        std::vector<KeyChord> chords;
        std::string error;
        ASSERT_TRUE(ParseKeyText(c.text, chords, &error)) << c.why << ": " << error;
        std::string got;
        for (const KeyChord &k : chords)
            got += (got.empty() ? "" : "|") + Keys(k);
        EXPECT_EQ(got, c.keys) << c.why;
    }
    for (const char *bad : {"~", "{HOME}", "{UP", "a\tb"}) {
        std::vector<KeyChord> chords;
        std::string error;
        EXPECT_FALSE(ParseKeyText(bad, chords, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(AutoType, EachChordIsHeldThenLetGo) {
    std::vector<KeyChord> chords;
    ASSERT_TRUE(ParseKeyText("ab", chords, nullptr));
    std::string seen;
    for (long f = -1; f < 2 * (kHoldFrames + kReleaseFrames) + 2; f++) {
        KeyChord held;
        seen += KeyChordAt(chords, f, held) ? Keys(held) : ".";
    }
    EXPECT_EQ(seen, ".AAA......BBB........");
}

TEST(AutoType, TheQueueTypesOnTheMatrixAndLeavesTheUserKeysAlone) {
    ClearKeyboard();
    SpectrumKey('Q', true); // the user holds Q (row 0xFBFE bit 0)
    std::vector<KeyChord> chords;
    ASSERT_TRUE(ParseKeyText("AA", chords, nullptr)); // CAPS SHIFT + A, twice
    AutoTypeStart(chords, 2);
    std::string caps, a;
    for (int f = 0; f < 2 + 2 * (kHoldFrames + kReleaseFrames) + 1; f++) {
        AutoTypeFrame();
        caps += (*KeyRow(0) & 1) ? '.' : 'C';
        a += (*KeyRow(1) & 1) ? '.' : 'A';
        EXPECT_EQ(*KeyRow(2) & 1, 0) << "the user's Q is still down at frame " << f;
    }
    EXPECT_EQ(a, "..AAA......AAA.......") << "a repeated key is let go between its presses";
    EXPECT_EQ(caps, "..CCC......CCC.......");
    EXPECT_FALSE(AutoTypeBusy());
    AutoTypeStart(chords, 0);
    AutoTypeFrame();
    EXPECT_EQ(*KeyRow(1) & 1, 0);
    AutoTypeReset();
    EXPECT_EQ(*KeyRow(1) & 1, 1) << "a reset lets go what the queue held";
    ClearKeyboard();
}
