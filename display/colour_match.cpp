// Nearest colormap cell for a Spectrum colour (depth 8).
#include "display/colour_match.h"

#include <cstdlib>

// Scans the colormap once, taking blue, red and green from colour bits 0, 1 and 2; colour 6 seeks
// (0xBFFF, 0xBFFF, 0).
int NearestCell(const CellColour *cells, int count, int colour) {
    long level = (colour & 8) ? 0xFFFF : 0xBFFF;
    long r = (colour & 2) ? level : 0, g = (colour & 4) ? level : 0, b = (colour & 1) ? level : 0;
    long best = 0xFFFF;
    // Also the result for a count of 0, when cells is never read.
    int choice = 0;
    for (int i = 0; i < count; i++) {
        long d = labs(cells[i].red - r) + labs(cells[i].green - g) + labs(cells[i].blue - b);
        if (d < best) {
            best = d;
            choice = i;
        }
    }
    return choice;
}
