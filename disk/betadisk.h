// The Beta Disk ports as the port decoder sees them while TR-DOS is paged in.
#pragma once
#include <cstdint>

uint8_t InPortTRDOS(uint8_t port);
void OutPortTRDOS(uint8_t port, uint8_t value);
extern int showFloppik;
