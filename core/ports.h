// The I/O port decoder and the emulated keyboard matrix and joysticks.
// Every IN and OUT of the processor arrives here and is handed to the
// paging ports, the Beta Disk controller, the AY chip, the border/beeper
// or the tape input. Ways in: InPort, OutPort.
#pragma once
#include <cstdint>

// Keyboard half-rows, active low, one per address line A8..A15.
extern uint8_t fefe, fdfe, fbfe, f7fe, effe, dffe, bffe, sffe;
extern uint8_t last_fe_read, last_fe_row;
extern uint8_t kempston; // active high: 0 right, 1 left, 2 down, 3 up, 4 fire
extern int joy_type;     // 0 Kempston, 1 Sinclair, 2 cursor
extern int kempston_mouse;
extern uint8_t p_ff_in;  // idle bus value
extern uint8_t last_tape_out;
extern uint16_t last_ear_out, last_mic_out;

uint8_t InPort(uint8_t low, uint8_t high);
void OutPort(uint8_t low, uint8_t high, uint8_t value);
uint8_t PortFeIn(uint8_t high);
void PortFeOut(uint8_t value);
uint8_t Kempston();
void InitKempston();
void ClearKeyboard();
void ClearKeyPort(uint8_t *row);
// Keyboard, joysticks, mouse and bus values as at start-up (tests).
void PortsReset();

// Kempston mouse: the pointer over the drawing area, as the front end last
// reported it (window pixels) and its buttons (bit 0 = 1, bit 1 = 2, bit 2 = 3).
extern int mouse_x, mouse_y, mouse_buttons;
uint8_t kmGetKeys();
uint8_t kmGetX();
uint8_t kmGetY();
