// The choice of full screen's video mode among the server's modes.
#include "display/fullscreen_mode.h"

namespace {

int FirstOfSize(const VideoModeSize *modes, int count, int width, int height) {
    for (int i = 0; i < count; i++)
        if (modes[i].width == width && modes[i].height == height) return i;
    return -1;
}

} // namespace

FullScreenChoice ChooseFullScreenMode(const VideoModeSize *modes, int count, bool effects) {
    const int single = FirstOfSize(modes, count, 320, 240), twice = FirstOfSize(modes, count, 640, 480);
    if (effects) {
        if (twice >= 0) return {twice, 2, false};
        if (single >= 0) return {single, 1, true};
        return {-1, 0, true};
    } else {
        if (single >= 0) return {single, 1, false};
        if (twice >= 0) return {twice, 2, false};
    }
    return {-1, 0, false};
}
