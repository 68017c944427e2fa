#include "support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "tools/ui_headless.h"

// No test may find data files in an installed copy of the program.
static const int no_installed_data = setenv("MORVELIN_DATADIR", MORVELIN_TESTROOT "/no-installed-data", 1);

std::string SearchedLine(const char *relative) {
    (void)no_installed_data;
    char cwd[4096];
    return std::string(relative) + " was looked for in " + (getcwd(cwd, sizeof cwd) ? cwd : ".") + "/ and in " +
           MORVELIN_TESTROOT "/no-installed-data/\n";
}

std::vector<std::string> &UiLog() { return HeadlessUiLog(); }

int BootModel(const char *model) {
    snprintf(Mode, sizeof Mode, "%s", model);
    XLib = 0;
    z80_trap_points = 1;
    last7ffdout = 0;
    lastPort1ffdScOut = 0;
    Z80NTtodo = 0;
    Set_z80times_per_line(35);
    return Spectrum_Init();
}

void BareZ80() {
    snprintf(Mode, sizeof Mode, "48");
    XLib = 0;
    TRDOS = 0;
    z80_trap_points = 0;
    memset(RAM0, 0, sizeof RAM0);
    memset(RAM1, 0, sizeof RAM1);
    memset(CPU12, 0, sizeof CPU12);
    new_rom = RAM0;
    new_ram = RAM1;
    memset(&pz80, 0, sizeof pz80);
}
