// Which video mode full screen uses: the first 320x240 or 640x480 mode of
// the server's list that suits the picture. No X here: the X side
// (display/fullscreen_x11.cpp) hands over the sizes of the server's modes.
// Way in: ChooseFullScreenMode.
#pragma once

struct VideoModeSize {
    int width, height;
};

struct FullScreenChoice {
    int index;           // position of the chosen mode in the list; -1 = none suits
    int size;            // window size for it: 1 (320x240) or 2 (640x480)
    bool effects_denied; // the effects wanted 640x480 and the list has none
};

// With effects (scan lines or the filter), a 640x480 mode, else a 320x240
// one; without, a 320x240 mode, else a 640x480 one. The first of a size in
// the list is taken.
FullScreenChoice ChooseFullScreenMode(const VideoModeSize *modes, int count, bool effects);
