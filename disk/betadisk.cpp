// The Beta Disk ports while TR-DOS is paged in. The WD1793 is not built yet:
// the controller reads as an idle bus with no drive attached.
#include "disk/betadisk.h"

int showFloppik = 0;

uint8_t InPortTRDOS(uint8_t) { return 0xFF; }
void OutPortTRDOS(uint8_t, uint8_t) {}
