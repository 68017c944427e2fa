// The program: builds the tables, the defaults, the toolkit and the main
// window, reads or writes ~/.morvelin, applies it, and runs the event loop
// (frontend/main_loop_motif.cpp), in which frames start at the screen's
// first expose. The process ends through exit (window close, F10, a fatal
// error); the exit handler puts the server's auto-repeat back, releases the
// shared image and completes a running sound dump.
// Ways in: main, Exiting, exit_by_f10.
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "disk/drives.h"
#include "display/display_x11.h"
#include "display/palette.h"
#include "display/render.h"
#include "display/xlib_draw.h"
#include "frontend/command_line.h"
#include "frontend/config.h"
#include "frontend/main_loop_motif.h"
#include "frontend/mainwindow_motif.h"
#include "sound/dump.h"
#include "tape/realtape.h"

XtAppContext app_context = nullptr;
Widget appshell = nullptr;
Display *display = nullptr;

pid_t mainpid = 0;
XtSignalId signalID = 0, signalID1 = 0;
static XtSignalId stopID = 0;
static volatile sig_atomic_t stop_signal = 0;

namespace {

// Set once the X connection is gone: the exit handler must not talk to it.
bool display_lost = false;

// Each handler also wakes the loop, which may be waiting for the next frame.
void handler1(int sig) {
    if (sig == SIGUSR1) XtNoticeSignal(signalID);
    WakeMainLoop();
}
void handler2(int sig) {
    if (sig == SIGUSR2) XtNoticeSignal(signalID1);
    WakeMainLoop();
}

// A decoded real-tape block and a new real-tape input level. The capture
// threads wake the main loop through a pipe (realtapeCB); a SIGUSR1 or
// SIGUSR2 from outside only makes the same deliveries.
void signalCB(XtPointer, XtSignalId *) { RealTapeTakeBlocks(); }
void signalCB1(XtPointer, XtSignalId *) {
    const int level = RealTapeTakeLevel();
    if (level >= 0 && (RecoveryOn() || DirectRecordingOn())) tape_show_rec_vol(level);
}
void realtapeCB(XtPointer, int *, XtInputId *) { RealTapeDeliver(); }

// Interrupted or terminated: leave through exit so that the exit handler
// gives the server its auto-repeat back.
void stop_handler(int sig) {
    stop_signal = sig;
    XtNoticeSignal(stopID);
    WakeMainLoop();
}
void stopCB(XtPointer, XtSignalId *) { exit(128 + stop_signal); }

int LostServer(Display *) {
    display_lost = true;
    fprintf(stderr, "Lost the connection to the X server.\n");
    exit(1);
}

void Exiting() {
    static bool done = false; // exit from inside the handler must not loop
    if (done) return;
    done = true;
    printf("Exiting...\n");
    fflush(stdout);
    if (display && !display_lost) {
        XAutoRepeatOn(display);
        if (!XlibDrawing()) ReleaseImage();
        XFlush(display);
    }
    // The capture threads stop between two reads and are joined.
    RealTapeShutdown();
    // A dump still running is completed, whatever became of the server.
    DumpAudioAtExit();
    RemoveTemporaryImages();
}

void ExitingOnExit(int, void *) { Exiting(); }

} // namespace

void exit_by_f10() { exit(0); }

#ifndef MORVELIN_VERSION
#define MORVELIN_VERSION "unknown"
#endif

// --help and --version answer before the toolkit wants a display.
static void AnswerInformationOptions(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--version") == 0) {
            printf("morvelin %s\n", MORVELIN_VERSION);
            exit(0);
        }
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            printf("Usage: morvelin [toolkit options] [FILE]\n"
                   "A ZX Spectrum 48K, 128K, Pentagon and Scorpion emulator.\n\n"
                   "  FILE        a snapshot (.sna, .z80) to load, a tape (.tap, .tzx, .wav) to load\n"
                   "              as LOAD \"\" would, or a disk image (.trd, .scl) for drive A\n"
                   "  --help      this text\n"
                   "  --version   the version\n\n"
                   "Toolkit options such as -display, -geometry and -xrm work as in every X program.\n"
                   "Settings: ~/.morvelin. Keys, settings and files: man morvelin.\n");
            exit(0);
        }
    }
}

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0); // messages show as they happen, also in a log
    AnswerInformationOptions(argc, argv);
    FillXLib_Help_Array();
    // The full-screen state comes with that part.

    LoadDefaults();

    appshell = XtVaAppInitialize(&app_context, "Morvelin ZX-Spectrum emulator", nullptr, 0, &argc, argv,
                                 nullptr, XmNmappedWhenManaged, False, nullptr);
    display = XtDisplay(appshell);
    // What the toolkit left of the command line: at most one file.
    const char *command_line_file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' || command_line_file) {
            fprintf(stderr, "morvelin: unexpected argument %s (morvelin --help)\n", argv[i]);
            return 2;
        }
        command_line_file = argv[i];
    }
    XSetIOErrorHandler(LostServer);
    // The invisible application shell still needs a window: it parents the dialogs.
    XtRealizeWidget(appshell);
    PixmapsAllocAndFill();

    mainpid = getpid();
    MakeMainLoopWake(app_context);
    signalID = XtAppAddSignal(app_context, signalCB, nullptr);
    signal(SIGUSR1, handler1);
    signalID1 = XtAppAddSignal(app_context, signalCB1, nullptr);
    signal(SIGUSR2, handler2);
    if (RealTapeWakeFd() != -1) {
        XtAppAddInput(app_context, RealTapeWakeFd(), reinterpret_cast<XtPointer>(XtInputReadMask), realtapeCB,
                      nullptr);
        MainLoopWatch(RealTapeWakeFd());
    }
    stopID = XtAppAddSignal(app_context, stopCB, nullptr);
    signal(SIGINT, stop_handler);
    signal(SIGTERM, stop_handler);
    signal(SIGHUP, stop_handler);

    LoadFonts();
    BuildMainWindow();

    // Create a missing file, convert an old one, or read it.
    BuildIniFilePath();
    LoadIniFile();
    if (ApplyParameters() == -1) exit(0);
    // The screen was built before the configuration said its size.
    if (screen_size == 2) {
        Dimension width = 0, height = 0;
        XtVaGetValues(Dialog, XmNwidth, &width, XmNheight, &height, nullptr);
        XtVaSetValues(AsWidget(drawing_a), XmNwidth, 640, XmNheight, 480, nullptr);
        XtVaSetValues(Dialog, XmNwidth, width + 320, XmNheight, height + 240, nullptr);
    }

    on_exit(ExitingOnExit, nullptr);

    FixHeight(Dialog);
    FixWidth(Dialog);
    XtAddEventHandler(Dialog, FocusChangeMask, False, change_focus, nullptr);

    SetPagingActive(strcmp(ModelName(), "48") == 0 ? 0 : 1);
    SetIconOnButton(PagingActive() ? p_128 : p_48, show_mode);

    // A file on the command line opens as the dialogs would open it. Its
    // loader restarts the frame loop; frames still begin at the first expose.
    if (command_line_file) {
        OpenCommandLineFile(command_line_file);
        clear_timer();
    }

    if (!wpid) wpid = ui_AddVideoWorkProc();
    tape_settings_h(main_window, reinterpret_cast<XtPointer>(1), nullptr); // built hidden

    RunMainLoop(app_context, display);
}
