// The machine without a window: boots a model from resources/ in the working
// directory, runs frames as fast as it can and reports on the result.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "tools/ui_headless.h"

static void Usage() {
    fprintf(stderr,
            "usage: morvelin-headless [--model 48|128|pentagon|scorpion] [--frames N] [--dump]\n"
            "                         [--peek ADDR[:LEN]]...\n"
            "  Runs the emulated machine without a window, ROM images from ./resources.\n"
            "  --dump        print the register dump line after the run\n"
            "  --peek A[:L]  after the run print L bytes (default 1) read at A (hex with 0x, or decimal)\n");
}

// Parses a whole number in decimal or with a 0x prefix; false if it is not one.
static bool ParseNumber(const std::string &s, long &out) {
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    out = strtol(s.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    return errno == 0 && *end == 0 && (hex ? s.size() > 2 : isdigit((unsigned char)s[0]));
}

struct Peek {
    long address, length;
};

int main(int argc, char **argv) {
    const char *model = "128";
    long frames = 0;
    bool dump = false;
    std::vector<Peek> peeks;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "morvelin-headless: %s needs a value\n", name);
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--model") {
            std::string m = value("--model");
            for (char &c : m) c = char(tolower((unsigned char)c));
            if (m == "48") model = "48";
            else if (m == "128") model = "128";
            else if (m == "pentagon") model = "Pentagon";
            else if (m == "scorpion") model = "Scorpion";
            else {
                fprintf(stderr, "morvelin-headless: unknown model %s\n", m.c_str());
                return 2;
            }
        } else if (a == "--frames") {
            if (!ParseNumber(value("--frames"), frames) || frames < 0) {
                fprintf(stderr, "morvelin-headless: --frames takes a whole number\n");
                return 2;
            }
        } else if (a == "--dump") {
            dump = true;
        } else if (a == "--peek") {
            std::string v = value("--peek");
            size_t colon = v.find(':');
            Peek p{0, 1};
            if (!ParseNumber(v.substr(0, colon), p.address) || p.address > 0xFFFF ||
                (colon != std::string::npos &&
                 (!ParseNumber(v.substr(colon + 1), p.length) || p.length < 0 || p.length > 0x10000))) {
                fprintf(stderr, "morvelin-headless: --peek takes ADDR[:LEN] with ADDR below 0x10000\n");
                return 2;
            }
            peeks.push_back(p);
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            fprintf(stderr, "morvelin-headless: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }

    headless_ui_record = false;
    snprintf(Mode, sizeof Mode, "%s", model);
    XLib = 0;
    FillParityTBL();
    Set_z80times_per_line(35);
    if (Spectrum_Init() != 0) return 1;
    ready = 1;
    for (long f = 0; f < frames; f++) timerfunc();

    if (dump) PrintSpInfo();
    for (const Peek &p : peeks) {
        for (long n = 0; n < p.length; n++) {
            printf("%02x", ReadByte(uint16_t(p.address + n)));
            if (n % 32 == 31 || n == p.length - 1) printf("\n");
        }
    }
    return 0;
}
