// The seam of core/ui.h for the real window: handles become Widgets and
// Pixmaps, and the frame work procedure becomes an Xt work procedure that
// never spins. Without sound it runs a frame when one is due and otherwise
// waits on the X connection until the due time, so the process sleeps and
// still handles every event at once. With sound every call runs a frame:
// the blocking write to the sound device sets the pace.
// The incremental Xlib drawing (display/xlib_x11.cpp) and the lamps
// (display/leds_x11.cpp) define the seam's drawing calls.
#include "core/ui.h"

#include <Xm/Label.h>
#include <Xm/Scale.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <sys/select.h>
#include <ctime>

#include "core/frame.h"
#include "display/display_x11.h"
#include "display/xlib_x11.h"
#include "frontend/mainwindow_motif.h"

void SetIconOnButton(UiObject &pixmap, UiObject &button) {
    if (!button.native) return;
    Pixmap p = AsPixmap(pixmap);
    if (p != None) XtVaSetValues(AsWidget(button), XmNbackgroundPixmap, p, nullptr);
}

void SetToggleQuietly(UiObject &toggle, int state) {
    if (toggle.native) XmToggleButtonSetState(AsWidget(toggle), state ? True : False, False);
}

void EnableWidget(UiObject &w) {
    if (w.native) XtSetSensitive(AsWidget(w), True);
}
void DisableWidget(UiObject &w) {
    if (w.native) XtSetSensitive(AsWidget(w), False);
}
void ManageWidget(UiObject &w) {
    if (w.native) XtManageChild(AsWidget(w));
}
void UnmanageWidget(UiObject &w) {
    if (w.native) XtUnmanageChild(AsWidget(w));
}

void SetLabelText(UiObject &label, const char *text) {
    if (!label.native) return;
    XmString s = XmStringCreate(const_cast<char *>(text ? text : ""), const_cast<char *>("chset2"));
    XtVaSetValues(AsWidget(label), XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void SetScaleValue(UiObject &scale, int value) {
    if (!scale.native) return;
    int lo = 0, hi = 0;
    XtVaGetValues(AsWidget(scale), XmNminimum, &lo, XmNmaximum, &hi, nullptr);
    XmScaleSetValue(AsWidget(scale), value < lo ? lo : value > hi ? hi : value);
}

// The frame engine. While registered, the work procedure either runs a due
// frame or waits on the X connection until the frame is due, so an event
// ends the wait at once and the main loop handles it. (An Xt timeout would
// do too, but Xt rounds its waits down to the millisecond and then polls
// out the rest.)
namespace {

constexpr unsigned long kVideoId = 1; // one registration at a time
XtWorkProcId work_proc = 0;
// Xt takes a running work procedure off its queue while it runs, so a
// removal from inside a frame must be remembered and honoured afterwards.
bool in_frame = false, removed_in_frame = false;

// Waits up to the given microseconds for input from the server.
void WaitForServer(int64_t us) {
    if (us <= 0) return;
    XFlush(display);
    if (XEventsQueued(display, QueuedAlready) > 0) return;
    int fd = ConnectionNumber(display);
    fd_set in;
    FD_ZERO(&in);
    FD_SET(fd, &in);
    struct timeval tv = {time_t(us / 1000000), suseconds_t(us % 1000000)};
    select(fd + 1, &in, nullptr, nullptr, &tv); // a signal ends it early too
}

// Microseconds until the millisecond clock of the pacing reaches `due`.
int64_t MicrosecondsUntil(int64_t due) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    int64_t into_ms = ts.tv_nsec / 1000 % 1000;
    return (due - GetCurrentTime()) * 1000 - into_ms;
}

Boolean VideoWorkProc(XtPointer) {
    // Registered but stopped (before the first expose): look again later.
    if (!FramesRunning()) {
        WaitForServer(int64_t(FramePeriodMs() > 0 ? FramePeriodMs() : 1) * 1000);
        return False;
    }
    in_frame = true;
    removed_in_frame = false;
    XlibFrameStart();
    int ran = PacedByDevice() ? (video(), 1) : VideoAt(GetCurrentTime());
    in_frame = false;
    XlibFrameDone(ran != 0);
    if (removed_in_frame) return True;
    // Not due yet: wait for the due time, unless the clock went back, in
    // which case the next call runs the frame at once.
    if (!ran) {
        int64_t us = MicrosecondsUntil(NextFrameDue());
        if (us <= int64_t(FramePeriodMs()) * 1000) WaitForServer(us);
    }
    return False;
}

} // namespace

unsigned long ui_AddVideoWorkProc() {
    if (!work_proc) work_proc = XtAppAddWorkProc(app_context, VideoWorkProc, nullptr);
    return kVideoId;
}

void ui_RemoveWorkProc(unsigned long) {
    if (in_frame)
        removed_in_frame = true;
    else if (work_proc)
        XtRemoveWorkProc(work_proc);
    work_proc = 0;
}

void ui_FocusDrawingArea() {
    if (drawing_a.native) XmProcessTraversal(AsWidget(drawing_a), XmTRAVERSE_CURRENT);
}

// The server repaints the window from its background, the shared image.
void ui_ShowFrame() {
    if (!screen_window) return;
    XClearWindow(display, screen_window);
    XFlush(display);
}
