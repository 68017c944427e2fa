// The colour tables of the frame image and the image memory itself. Every
// channel of a colour is off or at its brightness level: 0xBF normal, 0xFF
// BRIGHT at depth 24, and the same fractions of the 5- and 6-bit fields at
// depths 15 and 16. The filter palettes are a fifth of those, so that the
// sum of five neighbours stays inside each channel's field.
#include "display/palette.h"

#include <cstddef>
#include <cstring>

namespace {

FrameImage image; // start-up state = FrameImage{}
// The smoothing filter's work images: scratch the renderer fills each frame.
uint16_t filter16[kWorkImagePixels];
uint32_t filter32[kWorkImagePixels];

struct Colour {
    uint32_t x32;  // depth 24
    uint16_t x16;  // depth 16
    uint16_t x15;  // depth 15
    uint32_t x32i; // depth 24, filter
    uint16_t x16i; // depth 16, filter
};

constexpr Colour kColours[16] = {
    // 0x00RRGGBB  R5G6B5  R5G5B5  filter 24  filter 16   index
    {0x000000, 0x0000, 0x0000, 0x000000, 0x0000}, //  0 black
    {0x0000BF, 0x0019, 0x0019, 0x000026, 0x0005}, //  1 blue
    {0xBF0000, 0xC800, 0x6400, 0x260000, 0x2800}, //  2 red
    {0xBF00BF, 0xC819, 0x6419, 0x260026, 0x2805}, //  3 magenta
    {0x00BF00, 0x05E0, 0x0320, 0x002600, 0x0120}, //  4 green
    {0x00BFBF, 0x05F9, 0x0339, 0x002626, 0x0125}, //  5 cyan
    {0xBFBF00, 0xCDE0, 0x6720, 0x262600, 0x2920}, //  6 yellow
    {0xBFBFBF, 0xCDF9, 0x6739, 0x262626, 0x2925}, //  7 white
    {0x000000, 0x0000, 0x0000, 0x000000, 0x0000}, //  8 bright black
    {0x0000FF, 0x001F, 0x001F, 0x000033, 0x0006}, //  9 bright blue
    {0xFF0000, 0xF800, 0x7C00, 0x330000, 0x3000}, // 10 bright red
    {0xFF00FF, 0xF81F, 0x7C1F, 0x330033, 0x3006}, // 11 bright magenta
    {0x00FF00, 0x07E0, 0x03E0, 0x003300, 0x0180}, // 12 bright green
    {0x00FFFF, 0x07FF, 0x03FF, 0x003333, 0x0186}, // 13 bright cyan
    {0xFFFF00, 0xFFE0, 0x7FE0, 0x333300, 0x3180}, // 14 bright yellow
    {0xFFFFFF, 0xFFFF, 0x7FFF, 0x333333, 0x3186}, // 15 bright white
};

template <typename T, typename F> constexpr std::array<T, 16> Column(F field) {
    std::array<T, 16> a{};
    for (size_t i = 0; i < 16; i++)
        a[i] = T(field(kColours[i]));
    return a;
}

constexpr std::array<uint32_t, 16> Pairs16(const std::array<uint16_t, 16> &p) {
    std::array<uint32_t, 16> a{};
    for (size_t i = 0; i < 16; i++)
        a[i] = uint32_t(p[i]) * 0x10001u;
    return a;
}

constexpr std::array<uint32_t, 32> Pairs32(const std::array<uint32_t, 16> &p) {
    std::array<uint32_t, 32> a{};
    for (size_t i = 0; i < 32; i++)
        a[i] = p[i / 2];
    return a;
}

} // namespace

constexpr std::array<uint32_t, 16> XColors32 = Column<uint32_t>([](const Colour &c) { return c.x32; });
constexpr std::array<uint16_t, 16> XColors16 = Column<uint16_t>([](const Colour &c) { return c.x16; });
constexpr std::array<uint16_t, 16> XColors15 = Column<uint16_t>([](const Colour &c) { return c.x15; });
constexpr std::array<uint32_t, 16> XColors32i = Column<uint32_t>([](const Colour &c) { return c.x32i; });
constexpr std::array<uint16_t, 16> XColors16i = Column<uint16_t>([](const Colour &c) { return c.x16i; });

constexpr std::array<uint32_t, 16> XColors16_2 = Pairs16(XColors16);
constexpr std::array<uint32_t, 16> XColors15_2 = Pairs16(XColors15);
constexpr std::array<uint32_t, 32> XColors32_help = Pairs32(XColors32);
const uint32_t *const XColors32_2 = XColors32_help.data();

const FrameImage &CurrentImage() { return image; }
void SetImageDepth(int d) {
    image.depth = d;
    image.generation++;
}
void ImageWritten() { image.generation++; }
void AttachImage(void *memory) {
    image.generation++;
    image.vs8 = static_cast<uint8_t *>(memory);
    image.vs16 = static_cast<uint16_t *>(memory);
    image.vs32 = static_cast<uint32_t *>(memory);
}
uint16_t *FilterImage16() { return filter16; }
uint32_t *FilterImage32() { return filter32; }

int FillPalettes(int d, const uint8_t *cells8) {
    switch (d) {
    case 8:
        image.generation++;
        for (size_t i = 0; i < 16; i++) {
            image.colors[i] = cells8[i];
            image.XColors8_2[i] = uint16_t(cells8[i] * 0x101u);
        }
        return 0;
    case 15:
    case 16:
    case 24: return 0; // fixed layouts: their tables are constant
    default: return -1;
    }
}

// No image attached, depth 24, the palettes and work images empty (tests).
void PaletteReset() {
    const unsigned generation = image.generation + 1; // never one the renderer saw
    image = FrameImage{};
    image.generation = generation;
    memset(filter16, 0, sizeof filter16);
    memset(filter32, 0, sizeof filter32);
}
