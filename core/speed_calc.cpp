// Frame period and samples per frame for an emulator speed; the fast-loading
// clock from the host's BogoMIPS. No widgets here: the speed control's
// callback and the configuration both call in.
#include "core/speed_calc.h"
#include "sound/audio_device.h"

#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "core/speed.h"

void SetEmulatorSpeed(int percent) {
    if (percent < 1) percent = 1;
    SetEmulatorSpeedPercent(percent);
    SetFramePeriodMs(1900 / percent);
    // The sample counts follow the truncated period, so the sound paces the frames.
    SetSOUND_TICKS_PER_FRAME();
}

void CalculateMaxZ80Spd(const char *path) {
    SetMeasuredClock(0);
    FILE *f = fopen(path, "r");
    if (!f) {
        printf("CalculateMaxZ80Spd : cant't open %s for reading.\n", path);
        return;
    }
    static const char key[] = "bogomips";
    const int keylen = sizeof key - 1;
    char window[sizeof key - 1];
    int have = 0;
    bool found = false;
    for (int c; !found && (c = getc(f)) != EOF;) {
        if (have == keylen) {
            for (int i = 1; i < keylen; i++)
                window[i - 1] = window[i];
            have--;
        }
        window[have++] = char(tolower(c));
        found = have == keylen && memcmp(window, key, keylen) == 0;
    }
    if (!found) {
        printf("CalculateMaxZ80Spd : 'bogomips' is not found.\n");
        fclose(f);
        return;
    }
    int c;
    while ((c = getc(f)) != EOF && c != ':') {
    }
    if (c == EOF) {
        printf("CalculateMaxZ80Spd : ':' is not found.\n");
        fclose(f);
        return;
    }
    char number[21];
    size_t n = fread(number, 1, 20, f);
    number[n] = 0;
    fclose(f);
    double v = strtod(number, nullptr) * 0.25;
    // A clock must be a positive int; anything else is as good as not found.
    if (std::isfinite(v) && v >= 0 && v < double(INT_MAX)) SetMeasuredClock(int(v));
}
