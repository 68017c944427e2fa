// What the window tests ask of a captured screen (a binary PPM of the
// drawing area, as `convert` writes it) and of the window itself:
//   e2e-screen find IMAGE ROM TEXT    the text in the ROM's character set
//                                     stands in consecutive character cells
//                                     (prints "row column" of each place)
//   e2e-screen border IMAGE           the border is one colour: prints it as
//                                     a Spectrum colour 0-7 (bright ignored)
//   e2e-screen same IMAGE IMAGE       both pictures are identical
//   e2e-screen colour IMAGE RRGGBB    that exact colour is somewhere in it
//   e2e-screen close WINDOW           asks the window to close, as a window
//                                     manager does (WM_DELETE_WINDOW)
// Exit status 0 = yes, 1 = no, 2 = bad use or unreadable input.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t *p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

[[noreturn]] void Fail(const char *what, const char *name) {
    fprintf(stderr, "e2e-screen: %s: %s\n", name, what);
    exit(2);
}

int ReadNumber(FILE *f) {
    int c = fgetc(f);
    while (c == '#' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = fgetc(f);
        c = fgetc(f);
    }
    int n = 0, digits = 0;
    while (c >= '0' && c <= '9' && digits < 9) {
        n = n * 10 + (c - '0');
        digits++;
        c = fgetc(f);
    }
    return digits ? n : -1;
}

Image ReadPPM(const char *name, bool screen = true) {
    FILE *f = fopen(name, "rb");
    if (!f) Fail("cannot open", name);
    Image im;
    if (fgetc(f) != 'P' || fgetc(f) != '6') Fail("not a binary PPM", name);
    im.width = ReadNumber(f);
    im.height = ReadNumber(f);
    int max = ReadNumber(f);
    if (im.width <= 0 || im.height <= 0 || im.width > 4096 || im.height > 4096 || max != 255)
        Fail("unexpected PPM header", name);
    im.rgb.resize(size_t(im.width) * im.height * 3);
    if (fread(im.rgb.data(), 1, im.rgb.size(), f) != im.rgb.size()) Fail("short PPM", name);
    fclose(f);
    if (!screen) return im;
    if (im.width != 320 && im.width != 640) Fail("not a picture of the screen (320 or 640 wide)", name);
    if (im.height * 4 != im.width * 3) Fail("not a 4:3 picture", name);
    return im;
}

std::vector<uint8_t> ReadRom(const char *name) {
    FILE *f = fopen(name, "rb");
    if (!f) Fail("cannot open", name);
    std::vector<uint8_t> rom(16384);
    if (fread(rom.data(), 1, rom.size(), f) != rom.size()) Fail("not a 16 KiB ROM", name);
    fclose(f);
    return rom;
}

// The colour of Spectrum pixel (x, y) of the 320x240 frame, whatever the size.
uint32_t Pixel(const Image &im, int x, int y) {
    int s = im.width / 320;
    return im.At(x * s, y * s);
}

// A cell shows a glyph when the glyph's set pixels share one colour and its
// clear pixels another (a space: the whole cell one colour).
bool CellShows(const Image &im, int row, int col, const uint8_t *glyph) {
    bool have_ink = false, have_paper = false;
    uint32_t ink = 0, paper = 0;
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            uint32_t p = Pixel(im, 32 + col * 8 + x, 24 + row * 8 + y);
            bool set = glyph[y] & (0x80 >> x);
            uint32_t &want = set ? ink : paper;
            bool &have = set ? have_ink : have_paper;
            if (!have) {
                want = p;
                have = true;
            } else if (want != p) {
                return false;
            }
        }
    }
    return !(have_ink && have_paper && ink == paper);
}

int Find(const Image &im, const std::vector<uint8_t> &rom, const std::string &text) {
    if (text.empty() || text.size() > 32) Fail("text must have 1 to 32 characters", text.c_str());
    int found = 0;
    for (int row = 0; row < 24; row++) {
        for (int col = 0; col + int(text.size()) <= 32; col++) {
            bool all = true;
            for (size_t i = 0; i < text.size() && all; i++) {
                unsigned char ch = text[i];
                if (ch < 0x20 || ch > 0x7F) Fail("only printable ASCII", text.c_str());
                all = CellShows(im, row, col + int(i), &rom[0x3D00 + (ch - 0x20) * 8]);
            }
            if (all) {
                printf("%d %d\n", row, col);
                found++;
            }
        }
    }
    return found ? 0 : 1;
}

// Spectrum colour 0-7 of an RGB value: each channel is off or on.
int SpectrumColour(uint32_t rgb) {
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (b > 0x60 ? 1 : 0) | (r > 0x60 ? 2 : 0) | (g > 0x60 ? 4 : 0);
}

int Border(const Image &im) {
    uint32_t first = Pixel(im, 0, 0);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            bool in_picture = x >= 32 && x < 288 && y >= 24 && y < 216;
            if (!in_picture && Pixel(im, x, y) != first) {
                fprintf(stderr, "border not uniform: %06x at (0,0), %06x at (%d,%d)\n", first,
                        Pixel(im, x, y), x, y);
                return 1;
            }
        }
    printf("%d\n", SpectrumColour(first));
    return 0;
}

int Close(const char *window_text) {
    char *end = nullptr;
    unsigned long id = strtoul(window_text, &end, 0);
    if (!end || *end || !id) Fail("not a window id", window_text);
    Display *d = XOpenDisplay(nullptr);
    if (!d) Fail("cannot open the display", "DISPLAY");
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(id);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, Window(id), False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "find" && argc == 5) return Find(ReadPPM(argv[2]), ReadRom(argv[3]), argv[4]);
    if (cmd == "border" && argc == 3) return Border(ReadPPM(argv[2]));
    if (cmd == "same" && argc == 4) {
        Image a = ReadPPM(argv[2]), b = ReadPPM(argv[3]);
        return a.width == b.width && a.rgb == b.rgb ? 0 : 1;
    }
    if (cmd == "colour" && argc == 4) {
        Image im = ReadPPM(argv[2], false);
        uint32_t want = uint32_t(strtoul(argv[3], nullptr, 16));
        for (int y = 0; y < im.height; y++)
            for (int x = 0; x < im.width; x++)
                if (im.At(x, y) == want) return 0;
        return 1;
    }
    if (cmd == "close" && argc == 3) return Close(argv[2]);
    fprintf(stderr, "usage: e2e-screen find IMAGE ROM TEXT | border IMAGE | same IMAGE IMAGE | "
                    "colour IMAGE RRGGBB | close WINDOW\n");
    return 2;
}
