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

namespace {
// The keyboard, joystick, mouse and port-0xFE latches.
struct PortsState {
    // The keyboard half-rows A8..A15, active low.
    uint8_t rows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t last_fe_read = 0xFF;  // the value last read at port 0xFE
    uint8_t last_fe_row = 0xFF;   // the last keyboard row that read took in
    uint8_t kempston = 0;         // Kempston joystick bits, active high
    int joy_type = 0;             // 0 Kempston, 1 Sinclair, 2 cursor
    int kempston_mouse = 1;       // 1 while the Kempston mouse answers
    uint8_t last_tape_out = 5;    // MIC level: 250 with bit 3 of the last OUT to 0xFE, else 5
    uint16_t last_ear_out = 0;    // bit 4 (EAR) of the last OUT to 0xFE
    uint16_t last_mic_out = 0;    // bit 3 (MIC) of the last OUT to 0xFE
    int mouse_x = 0, mouse_y = 0; // the pointer, window pixels
    int mouse_buttons = 0;        // bit 0 = button 1, bit 1 = 2, bit 2 = 3
};
PortsState ports;
} // namespace

uint8_t *KeyRow(int line) { return &ports.rows[line & 7]; }
uint8_t LastFeRead() { return ports.last_fe_read; }
uint8_t LastFeRow() { return ports.last_fe_row; }
void SetKempston(uint8_t bits) { ports.kempston = bits; }
int JoystickType() { return ports.joy_type; }
void SetJoystickType(int type) { ports.joy_type = type; }
int KempstonMouse() { return ports.kempston_mouse; }
void SetKempstonMouse(int on) { ports.kempston_mouse = on; }
int *KempstonMouseStorage() { return &ports.kempston_mouse; }
void MouseMove(int x, int y, int buttons) {
    ports.mouse_x = x;
    ports.mouse_y = y;
    ports.mouse_buttons = buttons;
}
uint8_t TapeOutLevel() { return ports.last_tape_out; }

static bool IsBetaDiskPort(uint8_t low) {
    return low == 0x1F || low == 0x3F || low == 0x5F || low == 0x7F || low == 0xFF;
}

uint8_t kmGetKeys() {
    uint8_t v = 0xFF;
    if (ports.mouse_buttons & 1) v = 0xFD;
    if (ports.mouse_buttons & 2) v &= ~0x04;
    if (ports.mouse_buttons & 4) v &= ~0x01;
    return v;
}
uint8_t kmGetX() { return uint8_t(ports.mouse_x - 32); }
uint8_t kmGetY() { return uint8_t(216 - ports.mouse_y); }

uint8_t InPort(uint8_t low, uint8_t high) {
    if (TrdosPaged() && IsBetaDiskPort(low)) return InPortTRDOS(low);
    if (ports.kempston_mouse) {
        unsigned port = unsigned(high) << 8 | low;
        if (port == 0xFADF) return kmGetKeys();
        if (port == 0xFBDF) return kmGetX();
        if (port == 0xFFDF) return kmGetY();
    }
    if (low == 0x1F) return ports.kempston;
    if (low == 0xFE) return PortFeIn(high);
    if (low & 0x02) return BeamIdleBus();
    if (!(high & 0x80)) return Port7ffdLatch();
    if (high & 0x40) return AyRegister(AyRegisterLatch());
    return BeamIdleBus();
}

void OutPort(uint8_t low, uint8_t high, uint8_t value) {
    if (IsScorpion() && low == 0xFD && high == 0x1F) {
        Port1ffdScOut(value);
        return;
    }
    if (TrdosPaged() && IsBetaDiskPort(low)) {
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
    uint8_t v = 0xFF;
    for (int line = 0; line < 8; line++) {
        if (!(high & (1 << line))) {
            v &= ports.rows[line];
            ports.last_fe_row = ports.rows[line];
        }
    }
    // EAR: the tape level under the head, or the real tape's sample while Direct Tape is on.
    if (TapeEarLevel()) v |= 0x40;
    else v &= ~0x40;
    ports.last_fe_read = v;
    return v;
}

void PortFeOut(uint8_t value) {
    BeamCatchUp();
    SetBorderColour(value & 7);
    if (XlibDrawing()) DrawBorder();
    ports.last_tape_out = (value & 0x08) ? 250 : 5;
    MicLevelOut(ports.last_tape_out);
    if (TapeIsPlaying()) return; // the beeper is silent while loading
    uint16_t b4 = value & 0x10, b3 = value & 0x08;
    if (b4 != ports.last_ear_out) AYWriteRegNV(255, uint8_t(b4));
    if (b3 != ports.last_mic_out) AYWriteRegNV(255, uint8_t(b3));
    ports.last_ear_out = b4;
    ports.last_mic_out = b3;
}

uint8_t Kempston() { return ports.kempston; }
void InitKempston() { ports.kempston = 0; }

void ClearKeyboard() {
    for (uint8_t &row : ports.rows) row = 0xFF;
}
void ClearKeyPort(uint8_t *row) { *row = 0xFF; }

// The keyboard, joysticks, mouse and port latches as at start-up: nothing
// pressed (tests; a machine reset keeps the user's choices, this does not).
void PortsReset() {
    ports = PortsState{};
    SetIdleBus(0xFF);
}
