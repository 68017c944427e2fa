// Depth 8: which colormap cell each Spectrum colour takes.
#include <gtest/gtest.h>

#include "display/colour_match.h"

namespace {

TEST(ColourMatch, NearestCellByChannelDistance) {
    const CellColour map[] = {
        {0x0000, 0x0000, 0x0000}, // 0 black
        {0xFFFF, 0xFFFF, 0xFFFF}, // 1 white
        {0xBFFF, 0x0000, 0x0000}, // 2 red
        {0xFFFF, 0x0000, 0x0000}, // 3 bright red
        {0x0000, 0xBFFF, 0xBFFF}, // 4 cyan
        {0x0000, 0xBFFF, 0xBFFF}, // 5 cyan again
        {0xC000, 0xC000, 0xC000}, // 6 grey, one unit from Spectrum white per channel
    };
    struct Case {
        int colour, cell;
        const char *why;
    } cases[] = {
        {0, 0, "black is exact"},
        {8, 0, "bright black is black"},
        {2, 2, "red at the normal level"},
        {10, 3, "bright red at the full level"},
        {5, 4, "a tie keeps the lower cell"},
        {7, 6, "white: the grey is 3 units away, white 0xC000"},
        {15, 1, "bright white is exact"},
        {6, 2, "yellow: red (0xBFFF away) beats the grey (0xC002) and bright red (0xFFFF)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NearestCell(map, 7, c.colour), c.cell) << c.why;
}

TEST(ColourMatch, NothingNearerThan0xFFFFLeavesCellZero) {
    // Cell 2 is the nearest to bright white, yet no cell is nearer than 0xFFFF.
    const CellColour far[] = {{0x0000, 0x0000, 0x4000}, {0x0000, 0x8000, 0x7FFF}, {0x5555, 0x5555, 0x5555}};
    EXPECT_EQ(NearestCell(far, 3, 15), 0);
    const CellColour bright[] = {{0xFFFF, 0xFFFF, 0x0000}, {0xFFFF, 0x0000, 0x0000}};
    EXPECT_EQ(NearestCell(bright, 2, 0), 0) << "cell 1 is nearer black, but only at 0xFFFF";
    EXPECT_EQ(NearestCell(bright, 0, 12), 0) << "an empty colormap gives cell 0";
}

} // namespace
