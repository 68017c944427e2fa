// The per-frame renderer: runs the processor through a drawn frame in step
// with the television beam, two Spectrum pixels per T-state, so that border,
// attribute and bitmap changes show where the beam was when they happened.
// Six variants by pixel size and scale, and the smoothing filter that may
// follow the double-size ones. Not emulated: memory contention, the
// floating bus beyond the latched attribute in `p_ff_in`.
// Ways in: RenderCurrentFrame() (the frame loop's RenderFrame), the variants.
#pragma once
#include <cstdint>

extern int screen_size;    // 1 = 320x240, 2 = 640x480
extern int smoothing; // 1 = smoothing filter in double size at depths 16 and 24
extern int scan;           // 1 = double size leaves every second image row unwritten
// The three above as at start-up (tests).
void RenderReset();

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
// `smoothing`, running the processor through it. Returns false, having
// run nothing, when no image is attached for the depth.
bool RenderCurrentFrame();

// While the renderer runs the processor ahead through a stretch of border,
// the border port tells it each new colour; the sound clock tcounter then
// stands at the start of the instruction that set it.
extern bool border_log_on;
void BorderLogAdd(uint8_t colour);
