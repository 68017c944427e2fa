// The X side of the Xlib display mode: the graphics context and the 16
// allocated colours, and the seam's drawing calls (core/ui.h) turned into
// XDrawPoints and XFillRectangles on the drawing area's window.
// Ways in: InitScreenXLib (the first expose), XlibFrameStart and
// XlibFrameDone (around each frame).
#pragma once

// Creates gcMW and allocates paletteMW; makes the drawing calls draw.
void InitScreenXLib();
// Before each frame: its drawing waits for its end.
void XlibFrameStart();
// After each call of the frame work, in either display mode: draws a border
// change the rate limit held back once its time has come, sends the frame's
// points, and, when a frame did run, writes its X request count to the file
// named by MORVELIN_X_REQUEST_LOG when that is set.
void XlibFrameDone(bool frame_ran);
