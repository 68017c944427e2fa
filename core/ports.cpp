// Port decoding of the four models (the same partial decoding on each),
// the keyboard matrix, the Kempston joystick and mouse. Not emulated: the
// floating bus beyond the renderer's idle value, ULA snow, port contention.
#include "core/ports.h"

#include "core/memory.h"
#include "disk/betadisk.h"
#include "display/render.h"
#include "sound/sound.h"
#include "tape/capture.h"
#include "tape/realtape.h"
#include "tape/tape.h"

uint8_t fefe = 0xFF, fdfe = 0xFF, fbfe = 0xFF, f7fe = 0xFF, effe = 0xFF, dffe = 0xFF, bffe = 0xFF,
        sffe = 0xFF;
uint8_t last_fe_read = 0xFF, last_fe_row = 0xFF;
uint8_t kempston = 0;
int joy_type = 0;
int kempston_mouse = 1;
uint8_t p_ff_in = 0xFF;
uint8_t last_tape_out = 5;
uint16_t last_ear_out = 0, last_mic_out = 0;
int mouse_x = 0, mouse_y = 0, mouse_buttons = 0;

static bool IsBetaDiskPort(uint8_t low) {
    return low == 0x1F || low == 0x3F || low == 0x5F || low == 0x7F || low == 0xFF;
}

uint8_t kmGetKeys() {
    uint8_t v = 0xFF;
    if (mouse_buttons & 1) v = 0xFD;
    if (mouse_buttons & 2) v &= ~0x04;
    if (mouse_buttons & 4) v &= ~0x01;
    return v;
}
uint8_t kmGetX() { return uint8_t(mouse_x - 32); }
uint8_t kmGetY() { return uint8_t(216 - mouse_y); }

uint8_t InPort(uint8_t low, uint8_t high) {
    if (TRDOS && IsBetaDiskPort(low)) return InPortTRDOS(low);
    if (kempston_mouse) {
        unsigned port = unsigned(high) << 8 | low;
        if (port == 0xFADF) return kmGetKeys();
        if (port == 0xFBDF) return kmGetX();
        if (port == 0xFFDF) return kmGetY();
    }
    if (low == 0x1F) return kempston;
    if (low == 0xFE) return PortFeIn(high);
    if (low & 0x02) return p_ff_in;
    if (!(high & 0x80)) return last7ffdout;
    if (high & 0x40) return AyRegister(AyRegisterLatch());
    return p_ff_in;
}

void OutPort(uint8_t low, uint8_t high, uint8_t value) {
    if (IsScorpion() && low == 0xFD && high == 0x1F) {
        Port1ffdScOut(value);
        return;
    }
    if (TRDOS && IsBetaDiskPort(low)) {
        OutPortTRDOS(low, value);
        return;
    }
    if (low & 0x02) {
        if (low == 0xFE) PortFeOut(value);
        return;
    }
    if (!(high & 0x80)) Port7ffdOut(value);
    else if (high & 0x40) SetAyRegisterLatch(value & 0x0F);
    else AYWriteReg(uint8_t(AyRegisterLatch()), value);
}

uint8_t PortFeIn(uint8_t high) {
    static uint8_t *const rows[8] = {&fefe, &fdfe, &fbfe, &f7fe, &effe, &dffe, &bffe, &sffe};
    uint8_t v = 0xFF;
    for (int line = 0; line < 8; line++) {
        if (!(high & (1 << line))) {
            v &= *rows[line];
            last_fe_row = *rows[line];
        }
    }
    // EAR: the tape level under the head, or the real tape's sample while Direct Tape is on.
    if (TapeEarLevel()) v |= 0x40;
    else v &= ~0x40;
    last_fe_read = v;
    return v;
}

void PortFeOut(uint8_t value) {
    border = value & 7;
    if (border_log_on) BorderLogAdd(border);
    if (XLib) DrawBorder();
    last_tape_out = (value & 0x08) ? 250 : 5;
    MicLevelOut(last_tape_out);
    if (TapeIsPlaying()) return; // the beeper is silent while loading
    uint16_t b4 = value & 0x10, b3 = value & 0x08;
    if (b4 != last_ear_out) AYWriteRegNV(255, uint8_t(b4));
    if (b3 != last_mic_out) AYWriteRegNV(255, uint8_t(b3));
    last_ear_out = b4;
    last_mic_out = b3;
}

uint8_t Kempston() { return kempston; }
void InitKempston() { kempston = 0; }

void ClearKeyboard() { fefe = fdfe = fbfe = f7fe = effe = dffe = bffe = sffe = 0xFF; }
void ClearKeyPort(uint8_t *row) { *row = 0xFF; }

// The keyboard, joysticks, mouse and bus as at start-up: nothing pressed
// (tests; a machine reset keeps the user's choices, this does not).
void PortsReset() {
    fefe = fdfe = fbfe = f7fe = effe = dffe = bffe = sffe = 0xFF;
    last_fe_read = last_fe_row = 0xFF;
    kempston = 0;
    joy_type = 0;
    kempston_mouse = 1;
    p_ff_in = 0xFF;
    last_tape_out = 5;
    last_ear_out = last_mic_out = 0;
    mouse_x = mouse_y = mouse_buttons = 0;
}
