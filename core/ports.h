// The I/O port decoder and the emulated keyboard matrix and joysticks.
// Every IN and OUT of the processor arrives here and is handed to the
// paging ports, the Beta Disk controller, the AY chip, the border/beeper
// or the tape input. Ways in: InPort, OutPort.
#pragma once
#include <cstdint>

// The keyboard half-row read with address line A8 + line low (line 0-7:
// 0xFEFE, 0xFDFE, ... 0x7FFE), active low: a bit is clear while its key is
// held. A pointer, for the key map and the typing queue that press keys.
uint8_t *KeyRow(int line);
// The value last read at port 0xFE and the last keyboard row it took in.
uint8_t LastFeRead();
uint8_t LastFeRow();
// The Kempston joystick, active high: 0 right, 1 left, 2 down, 3 up, 4 fire.
uint8_t Kempston();
void SetKempston(uint8_t bits);
void InitKempston();
// The joystick the arrows and Control drive: 0 Kempston, 1 Sinclair, 2 cursor.
int JoystickType();
void SetJoystickType(int type);
// 1 while the Kempston mouse answers its ports.
int KempstonMouse();
void SetKempstonMouse(int on);
// Its storage, for the configuration reader that fills it in place.
int *KempstonMouseStorage();
// The Kempston mouse: the pointer over the drawing area as the front end
// last reported it (window pixels) and its buttons (bit 0 = 1, bit 1 = 2,
// bit 2 = 3).
void MouseMove(int x, int y, int buttons);
// The MIC level the last OUT to 0xFE set: 250 with bit 3 set, else 5.
uint8_t TapeOutLevel();

uint8_t InPort(uint8_t low, uint8_t high);
void OutPort(uint8_t low, uint8_t high, uint8_t value);
uint8_t PortFeIn(uint8_t high);
void PortFeOut(uint8_t value);
void ClearKeyboard();
void ClearKeyPort(uint8_t *row);
// Keyboard, joysticks, mouse and bus values as at start-up (tests).
void PortsReset();

uint8_t kmGetKeys();
uint8_t kmGetX();
uint8_t kmGetY();
