// The tape window's level meter without a window: the last level drawn and
// how many times it was drawn or cleared.
#pragma once

extern int headless_rec_level;        // last level drawn, -1 after a clear or before any
extern long headless_rec_level_draws; // levels drawn
extern long headless_rec_level_clears;
