// The program's event loop: the toolkit's events, timers, inputs and
// signals, and the frames between them. Ways in: RunMainLoop,
// MakeMainLoopWake, WakeMainLoop, MainLoopWatch; the seam's
// ui_AddVideoWorkProc and ui_RemoveWorkProc start and stop the frames.
#pragma once
#include <X11/Intrinsic.h>

// Never returns: the process ends through exit.
[[noreturn]] void RunMainLoop(XtAppContext app, Display *dpy);

// The wake channel: a pipe the loop and the toolkit both watch.
void MakeMainLoopWake(XtAppContext app);
// Async-signal-safe: ends the loop's current wait, so that a signal noticed
// with XtNoticeSignal is served at once and not at the next frame.
void WakeMainLoop();
// A descriptor also given to XtAppAddInput whose input must end a wait
// between frames at once (at most a few).
void MainLoopWatch(int fd);
