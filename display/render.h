// The frame renderer: a beam that draws each line of the frame after the
// processor ran through it, two Spectrum pixels per visible T-state, so
// that border, attribute and bitmap changes show where the beam was when
// they happened. Six variants by pixel size and scale, and the smoothing
// filter that may follow the double-size ones. Not emulated: memory
// contention, the floating bus beyond the latched attribute in `p_ff_in`.
// Ways in: the frame's beam the frame loop begins and ends (BeamAttach,
// BeamFrameBegin, BeamFrameEnd), the catch-up calls of the machine
// (BeamCatchUp, BeamScreenWrite, BeamIdleBus), RenderCurrentFrame() and the
// variants.
#pragma once
#include <cstdint>

// The display settings (keys Screen_Size, Filtering, Scan).
// 1 = 320x240, 2 = 640x480.
int ScreenSize();
void SetScreenSize(int size);
// 1 = smoothing filter in double size at depths 16 and 24.
int Smoothing();
void SetSmoothing(int on);
// 1 = double size leaves every second image row unwritten.
int ScanLines();
void SetScanLines(int on);
// Their storage, for the configuration reader that fills it in place.
int *ScreenSizeStorage();
int *SmoothingStorage();
int *ScanLinesStorage();
// Whether the beam draws with 32-byte vectors where the processor has
// AVX2 (the default), or with the 16-byte ones every x86-64 has (tests).
void BeamUseWideVectors(bool on);
// The settings as at start-up, and no frame being drawn (tests).
void RenderReset();

// The variants draw every line into the memory they are given.
// Single size: 320x240; the picture from `palette`, border pairs from `pairs`
// (XColors8_2, XColors16_2/XColors15_2, XColors32_2).
void ScreenNT_Single8(uint8_t *image, const uint8_t *palette, const uint16_t *pairs);
void ScreenNT_Single16(uint16_t *image, const uint16_t *palette, const uint32_t *pairs);
void ScreenNT_Single32(uint32_t *image, const uint32_t *palette, const uint32_t *pairs);
// Double size: 640x480, every Spectrum pixel a 2x2 block (2x1 with `scan`).
void ScreenNT_Double8(uint8_t *image, const uint8_t *palette);
void ScreenNT_Double16(uint16_t *image, const uint16_t *palette);
void ScreenNT_Double32(uint32_t *image, const uint32_t *palette);

// The smoothing pass: `work` is a double-size frame drawn with a filter
// palette; each image pixel becomes the sum of its own and its four
// neighbours' values (the first and last 1282 pixels: five times their own).
void SmoothFrame16(uint16_t *image, const uint16_t *work);
void SmoothFrame32(uint32_t *image, const uint32_t *work);

// Draws the frame into vs8/vs16/vs32 by `screen_size`, `depth` and
// `smoothing`, running the processor through it (RunBeamFrame); lines that
// would be drawn from what they were last drawn from stay as they stand
// (an image written by anyone else needs ImageWritten first). Returns
// false, having run nothing, when no image is attached for the depth.
bool RenderCurrentFrame();

// The beam of a drawn frame. It draws lazily: whenever the processor is
// about to change what the beam reads (a border colour, a byte of the
// displayed screen some pair not yet drawn reads, the displayed bank, or a
// read of the idle bus), every pair whose turn came before that instruction
// is drawn first, from memory as it still stands; the frame's end draws the
// rest. Chooses the variant for the attached image; false when there is none.
bool BeamAttach();
// A frame begins at sound clock T-state `frame_start` (the beam's T-state 0):
// nothing is latched on the idle bus (0xFF) and the displayed screen's
// writes are watched.
void BeamFrameBegin(int frame_start);
// After the frame's last line has run: the rest is drawn, the smoothing pass
// made where chosen; writes are no longer watched.
void BeamFrameEnd();
// Whether the frame last drawn changed the image: false when every line
// was as the frame before had left it (the window need not show it again).
bool BeamFrameChanged();

// Calls of the machine while a drawn frame runs, at the start (sound clock) of
// the instruction about to change what the beam reads: `now`, or tcounter
// in a call out of the processor (a port).
// The border colour or the displayed bank changes.
void BeamCatchUp();
// The displayed screen's byte `offset` (0-6911) is about to be written.
void BeamScreenWrite(int offset, int now);
// The value an idle port reads: the attribute latched last, the beam
// caught up to the reading instruction (tcounter).
uint8_t BeamIdleBus();
