// The colour tables of the frame image at each X depth, and the image memory
// the renderers draw into. A Spectrum colour index is 0-15: bit 0 blue, bit 1
// red, bit 2 green, bit 3 BRIGHT. Depths 15, 16 and 24 have fixed pixel
// layouts (the visual's masks are not consulted); depth 8 gets its pixel
// values from the colormap match the X side makes (FillPalettes).
// Ways in: FillPalettes(), the tables, SetImageDepth/AttachImage and
// CurrentImage() (read once a frame by the renderer), FilterImage16/32.
#pragma once
#include <array>
#include <cstdint>

// One pixel value per colour index.
extern const std::array<uint32_t, 16> XColors32; // depth 24, 0x00RRGGBB
extern const std::array<uint16_t, 16> XColors16; // depth 16, R5 G6 B5
extern const std::array<uint16_t, 16> XColors15; // depth 15, R5 G5 B5
extern const std::array<uint32_t, 16>
    XColors32i; // depth 24, a fifth of XColors32: the smoothing filter adds five
extern const std::array<uint16_t, 16> XColors16i; // depth 16, likewise

// Each colour's pixel twice, so that two equal pixels are one store.
extern const std::array<uint32_t, 16> XColors16_2; // the 16-bit value in both halves
extern const std::array<uint32_t, 16> XColors15_2;
extern const std::array<uint32_t, 32> XColors32_help; // 2c and 2c + 1 hold colour c
extern const uint32_t *const XColors32_2;             // = XColors32_help

// The image the renderers draw into and the depth-8 tables that depend on the
// display. The image is rows of 320 or 640 pixels, top row first, no padding,
// seen at the three pixel sizes; the X side attaches its shared-memory
// segment, null while none is attached.
struct FrameImage {
    int depth = 24;                        // X depth the image is laid out for: 8, 15, 16 or 24
    uint8_t *vs8 = nullptr;                // the image as 1-byte pixels (depth 8)
    uint16_t *vs16 = nullptr;              // as 2-byte pixels (depths 15, 16)
    uint32_t *vs32 = nullptr;              // as 4-byte pixels (depth 24)
    std::array<uint8_t, 16> colors{};      // depth 8: the colormap cell of each colour index
    std::array<uint16_t, 16> XColors8_2{}; // depth 8: the cell in both bytes
    // Bumped whenever the image's memory, layout or depth-8 tables change, or
    // somebody other than the renderer writes into it: the renderer keeps
    // lines it drew before only while this stands.
    unsigned generation = 0;
};
// The image as it stands; the renderer reads it once a frame.
const FrameImage &CurrentImage();
// The depth the image is laid out for (what the X server or the runner chose).
void SetImageDepth(int d);
// Points the image at memory (null: none attached).
void AttachImage(void *memory);
// Whoever writes into the image or the work images other than the renderer
// says so here, so that the next frame draws every line again.
void ImageWritten();

// Fills the tables that depend on the display for depth d; cells8 gives the
// 16 colormap cells at depth 8 (ignored at other depths). Returns 0, or -1
// for a depth the renderers do not support.
int FillPalettes(int d, const uint8_t *cells8);

// Work images of the smoothing filter, always double size.
constexpr int kWorkImagePixels = 640 * 480;
uint16_t *FilterImage16();
uint32_t *FilterImage32();
// No image attached, depth 24, palettes and work images empty (tests).
void PaletteReset();
