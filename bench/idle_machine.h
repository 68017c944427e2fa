// OpenSE BASIC on the 48K booted once and run through whole frames to its
// idle loop, for the benchmarks that measure against an idle frame; false
// without the ROMs.
#pragma once
#include <unistd.h>

#include "core/frame.h"
#include "core/memory.h"
#include "tools/ui_headless.h"

inline bool IdleMachine() {
    static int ready = 0; // 0 not tried, 1 ready, -1 failed
    if (ready != 0) return ready == 1;
    ready = -1;
    if (chdir(MORVELIN_TESTROOT) != 0) return false;
    headless_ui_record = false;
    SetXlibDrawing(0);
    if (MachineSetUp("48") != 0) return false;
    for (int f = 0; f < 200; f++)
        timerfunc();
    ready = 1;
    return true;
}
