// Which of the server's video modes full screen takes, from a made-up list.
#include <gtest/gtest.h>

#include <vector>

#include "display/fullscreen_mode.h"

namespace {

TEST(FullScreenMode, FirstSuitableModeOfTheList) {
    const VideoModeSize kDesktop{1024, 768}, kSingle{320, 240}, kDouble{640, 480}, kNarrow{320, 200};
    struct Case {
        std::vector<VideoModeSize> modes;
        bool effects;
        int index, size;
        bool denied;
        const char *why;
    } cases[] = {
        {{kDesktop, kDouble, kSingle}, false, 2, 1, false, "no effects: 320x240 before 640x480"},
        {{kDesktop, kDouble}, false, 1, 2, false, "no effects, no 320x240: double size"},
        {{kSingle, kDouble}, true, 1, 2, false, "effects: 640x480"},
        {{kDesktop, kSingle}, true, 1, 1, true, "effects without 640x480: single size and the message"},
        {{kDesktop, kNarrow}, false, -1, 0, false, "neither size: the error box"},
        {{}, false, -1, 0, false, "no mode at all (no extension)"},
        {{}, true, -1, 0, true, "effects and nothing: the message, then the error box"},
        {{kDesktop, kSingle, kDouble, kSingle}, false, 1, 1, false, "the first of the size"},
        {{{240, 320}, {480, 640}}, false, -1, 0, false, "width and height are not interchangeable"},
    };
    for (const Case &c : cases) {
        FullScreenChoice got = ChooseFullScreenMode(c.modes.data(), int(c.modes.size()), c.effects);
        EXPECT_EQ(got.index, c.index) << c.why;
        if (c.index >= 0) {
            EXPECT_EQ(got.size, c.size) << c.why;
        }
        EXPECT_EQ(got.effects_denied, c.denied) << c.why;
    }
}

} // namespace
