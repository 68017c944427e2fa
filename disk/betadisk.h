// The Beta Disk interface as the port decoder sees it while TR-DOS is paged
// in: a WD1793 at ports 0x1F (command/status), 0x3F (track), 0x5F (sector),
// 0x7F (data) and the interface's system register at 0xFF (drive and side
// on write, INTRQ and DRQ on read). The drives and their images are in
// disk/drives.h. Ways in: InPortTRDOS, OutPortTRDOS (the port decoder),
// FdcCommand, FdcSetClock and FdcReset (tests), DiskLampLit/ClearDiskLamp
// (the lamp).
#pragma once
#include <cstdint>

uint8_t InPortTRDOS(uint8_t port);
void OutPortTRDOS(uint8_t port, uint8_t value);

// Executes a command byte written to port 0x1F.
void FdcCommand(uint8_t command);
// 1 when the drive selected at port 0xFF holds no disk.
int NoDiskInDrive();

// The clock the controller's timings read, in ms with the wrap of
// GetCurrentTime (the default); null restores the default. Tests step it.
void FdcSetClock(int64_t (*now)());
// The controller as at start-up (the machine reset leaves it alone).
void FdcReset();

// Lit by every controller port access; the frame loop shows the disk lamp
// while it is lit and clears it.
bool DiskLampLit();
void ClearDiskLamp();
