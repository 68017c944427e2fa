// The user-interface seam without a window: every request is recorded as a
// line of text so tests and tools can see what the core asked for.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> &HeadlessUiLog();
// Recording can be switched off for long runs (the log would only grow).
extern bool headless_ui_record;
// Screen bytes the incremental drawing was asked to redraw.
extern long headless_draw8_calls, headless_draw64_calls;
// Frames shown (one per rendered frame).
extern long headless_frames_shown;
// Everything above, the message boxes, the tape list and the trainer lists
// as at start-up (tests).
void HeadlessUiReset();
