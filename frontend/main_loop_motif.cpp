// The event loop in place of XtAppMainLoop. While frames run without a
// sound device, each frame costs one wait: a ppoll on the X connection, the
// wake pipe and the watched inputs until the next frame is due
// (NextFrameDue), and the toolkit is asked about its sources only when that
// wait ended early (XtAppPending reads the connection even when nothing
// came, several failing reads and a poll a call). Xt timers that fall due
// meanwhile run on each pass through a zero-interval marker timer, which
// touches no descriptor. While the frames are stopped (paused, before the
// first expose) the toolkit waits for its own sources as XtAppMainLoop
// would, and then also runs its work procedures.
// With a sound device every pass runs a frame (its blocking write paces)
// and waits for nothing. The pacing rule itself is VideoAt's (core/frame.cpp).
// Ways in: RunMainLoop, ui_AddVideoWorkProc, ui_RemoveWorkProc.
#include "frontend/main_loop_motif.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/frame.h"
#include "core/ui.h"
#include "display/xlib_x11.h"

namespace {

constexpr unsigned long kVideoId = 1; // one registration at a time
constexpr int kMaxWatched = 4;
// Sources served in one pass before the frames get their turn again, so
// that a callback that keeps re-arming itself cannot starve them.
constexpr int kMaxServedAPass = 200;

struct LoopState {
    bool frames_on = false; // registered by ui_AddVideoWorkProc, not removed since
    int wake_read = -1;     // the wake pipe's ends
    int wake_write = -1;
    int watched[kMaxWatched] = {}; // descriptors that end a wait besides X and the wake pipe
    int watched_count = 0;
    bool marker_fired = false;        // the zero-interval timer of this pass has run
    unsigned long flushed_before = 0; // NextRequest at the last flush: what came before it is sent
};
LoopState loop;

bool FramesRunning() { return loop.frames_on && ready; }

void DrainWake(XtPointer, int *fd, XtInputId *) {
    char bytes[64];
    while (read(*fd, bytes, sizeof bytes) > 0) {
    }
}

void MarkerFired(XtPointer, XtIntervalId *) { loop.marker_fired = true; }

// Every Xt timer due by now, in order: the marker is queued behind them all
// and the loop ends when it has run. No descriptor is read or polled.
void RunDueTimers(XtAppContext app) {
    loop.marker_fired = false;
    XtAppAddTimeOut(app, 0, MarkerFired, nullptr);
    for (int i = 0; !loop.marker_fired && i < kMaxServedAPass; i++)
        XtAppProcessEvent(app, XtIMTimer);
}

// Microseconds until the millisecond clock of the pacing reaches `due`;
// 0 when it is due, and when the clock went back (VideoAt then runs the
// frame at once).
int64_t MicrosecondsUntil(int64_t due) {
    int64_t ms = GetCurrentTime();
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    int64_t us = (due - ms) * 1000 - ts.tv_nsec / 1000 % 1000;
    if (us < 0 || us > int64_t(timeout) * 1000) return 0;
    return us;
}

// Waits until the server, the wake pipe or a watched input has something,
// or `us` microseconds have passed. True when the wait ended early.
bool WaitForInput(Display *dpy, int64_t us) {
    struct pollfd fds[2 + kMaxWatched];
    int n = 0;
    fds[n++] = {ConnectionNumber(dpy), POLLIN, 0};
    if (loop.wake_read >= 0) fds[n++] = {loop.wake_read, POLLIN, 0};
    for (int i = 0; i < loop.watched_count; i++)
        fds[n++] = {loop.watched[i], POLLIN, 0};
    struct timespec ts = {time_t(us / 1000000), long(us % 1000000) * 1000};
    return ppoll(fds, nfds_t(n), &ts, nullptr) != 0; // a signal (-1, EINTR) counts as early
}

// What the server sent, then the toolkit's signals, inputs and timers. Xt
// is asked for an X event only when one is queued, so it never blocks here.
void ServeToolkit(XtAppContext app, Display *dpy) {
    for (int i = 0; i < kMaxServedAPass; i++) {
        if (XEventsQueued(dpy, QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            XtDispatchEvent(&event);
            continue;
        }
        XtInputMask pending = XtAppPending(app);
        if (XEventsQueued(dpy, QueuedAlready) == 0) pending &= ~XtInputMask(XtIMXEvent);
        if (pending == 0) return;
        XtAppProcessEvent(app, pending);
    }
}

// Sends what the frame asked of the server. XFlush also tries to read (one
// failing read when nothing came), so it is called only when a request was
// made since the last flush.
void FlushRequests(Display *dpy) {
    if (NextRequest(dpy) == loop.flushed_before) return;
    XFlush(dpy);
    loop.flushed_before = NextRequest(dpy);
}

// A frame when one is due, with the Xlib mode's batch around it.
void RunFrameIfDue() {
    XlibFrameStart();
    int ran = PacedByDevice() ? (video(), 1) : VideoAt(GetCurrentTime());
    XlibFrameDone(ran != 0);
}

} // namespace

void MakeMainLoopWake(XtAppContext app) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        perror("pipe2");
        return;
    }
    loop.wake_read = ends[0];
    loop.wake_write = ends[1];
    XtAppAddInput(app, loop.wake_read, reinterpret_cast<XtPointer>(XtInputReadMask), DrainWake, nullptr);
}

void WakeMainLoop() {
    if (loop.wake_write < 0) return;
    int saved = errno;
    char byte = 0;
    ssize_t written = write(loop.wake_write, &byte, 1); // a full pipe is awake already
    (void)written;
    errno = saved;
}

void MainLoopWatch(int fd) {
    if (fd >= 0 && loop.watched_count < kMaxWatched) loop.watched[loop.watched_count++] = fd;
}

void RunMainLoop(XtAppContext app, Display *dpy) {
    for (;;) {
        if (!FramesRunning()) {
            XtAppProcessEvent(app, XtIMAll); // the toolkit waits, as in XtAppMainLoop
            continue;
        }
        RunDueTimers(app);
        if (!FramesRunning()) continue;
        RunFrameIfDue();
        if (!FramesRunning()) continue;
        int64_t us = PacedByDevice() ? 0 : MicrosecondsUntil(NextFrameDue());
        FlushRequests(dpy);
        if (XEventsQueued(dpy, QueuedAlready) > 0 || WaitForInput(dpy, us)) ServeToolkit(app, dpy);
    }
}

// The seam: the frame engine is this loop's; registering only switches it.
unsigned long ui_AddVideoWorkProc() {
    loop.frames_on = true;
    return kVideoId;
}

void ui_RemoveWorkProc(unsigned long) { loop.frames_on = false; }
