// The colour matching of depth 8: each Spectrum colour takes the nearest
// cell of the server's colormap, none is allocated. No X here: the cells
// come as plain channel values. Way in: NearestCell().
#pragma once
#include <cstdint>

// A colormap cell's channels in X's 16-bit units.
struct CellColour {
    uint16_t red, green, blue;
};

// The cell for Spectrum colour 0-15: each channel off or at 0xBFFF (0-7) or
// 0xFFFF (8-15), distance the sum of the channel differences; a cell wins
// only when strictly nearer than the best so far, which starts as cell 0
// at distance 0xFFFF. So ties keep the lower cell, and cell 0 stays when
// nothing comes nearer than 0xFFFF.
int NearestCell(const CellColour *cells, int count, int colour);
