// The level meter of tape/realtape.h without a window: it keeps the last
// level so tests and the runner can see what the meter would show.
#include "tools/ui_headless_realtape.h"

#include <string>

#include "tape/realtape.h"
#include "tools/ui_headless.h"

int headless_rec_level = -1;
long headless_rec_level_draws = 0, headless_rec_level_clears = 0;

void tape_show_rec_vol(int level) {
    headless_rec_level = level;
    headless_rec_level_draws++;
}

void tape_ClearRecVol() {
    headless_rec_level = -1;
    headless_rec_level_clears++;
    if (headless_ui_record) HeadlessUiLog().push_back("tape_ClearRecVol");
}
