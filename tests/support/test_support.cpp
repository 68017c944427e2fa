#include "support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/autotype.h"
#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/speed.h"
#include "core/z80.h"
#include "disk/betadisk.h"
#include "disk/drives.h"
#include "display/leds.h"
#include "display/palette.h"
#include "display/render.h"
#include "display/xlib_draw.h"
#include "frontend/config.h"
#include "poke/poke.h"
#include "poke/poke_editor.h"
#include "sound/audio_device.h"
#include "sound/dump.h"
#include "sound/sound.h"
#include "tape/tape.h"
#include "tools/ui_headless.h"

// No test may find data files in an installed copy of the program.
static const int no_installed_data = setenv("MORVELIN_DATADIR", MORVELIN_TESTROOT "/no-installed-data", 1);

std::string SearchedLine(const char *relative) {
    (void)no_installed_data;
    char cwd[4096];
    return std::string(relative) + " was looked for in " + (getcwd(cwd, sizeof cwd) ? cwd : ".") + "/ and in " +
           MORVELIN_TESTROOT "/no-installed-data/\n";
}

// Every subsystem back to its start-up state, so that no test sees what an
// earlier one in the same process left behind. The order matters where one
// reset talks to another subsystem: the tape and the trainers tell the user
// interface, the typing queue lets keys go, the dump owns a sound descriptor;
// the headless side is cleared last.
void ResetEverySubsystem() {
    TapeReset();
    ResetTrainerStore();
    PokeEditorReset();
    AutoTypeReset();
    PortsReset();
    SoundDumpReset();
    AudioDeviceReset();
    SoundReset();
    DrivesReset();
    FdcReset();
    FdcSetClock(nullptr);
    MemoryReset();
    Z80StateReset();
    FrameLoopReset();
    SpeedReset();
    ConfigReset();
    LedsReset();
    RenderReset();
    PaletteReset();
    XlibDrawReset();
    HeadlessUiReset();
}

namespace {
class ResetBeforeEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { ResetEverySubsystem(); }
};
// Registered before main runs the tests; the listener list owns it.
const bool reset_listener_registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return true;
}();
} // namespace

std::vector<std::string> &UiLog() { return HeadlessUiLog(); }

int BootModel(const char *model) {
    SetXlibDrawing(0);
    return MachineSetUp(model);
}

void BareZ80() {
    BareProcessorSetUp();
}
