// The hardware table of the TZX format, revision 1.13 (the revision the
// TZX writer declares): the name of each (hardware type, hardware ID) pair
// that a hardware-type block (0x33) may name.
#include "tape/tape.h"

namespace {

struct HardwareName {
    uint8_t type, id;
    const char *name;
};

const HardwareName kHardware[] = {
    // 00 Computers
    {0x00, 0x00, "ZX Spectrum 16k"},
    {0x00, 0x01, "ZX Spectrum 48k, Plus"},
    {0x00, 0x02, "ZX Spectrum 48k ISSUE 1"},
    {0x00, 0x03, "ZX Spectrum 128k (Sinclair)"},
    {0x00, 0x04, "ZX Spectrum 128k +2 (Grey case)"},
    {0x00, 0x05, "ZX Spectrum 128k +2A, +3"},
    {0x00, 0x06, "Timex Sinclair TC-2048"},
    {0x00, 0x07, "Timex Sinclair TS-2068"},
    {0x00, 0x08, "Pentagon 128"},
    {0x00, 0x09, "Sam Coupe"},
    {0x00, 0x0A, "Didaktik M"},
    {0x00, 0x0B, "Didaktik Gama"},
    {0x00, 0x0C, "ZX-81 with 1k RAM"},
    {0x00, 0x0D, "ZX-81 with 16k RAM or more"},
    {0x00, 0x0E, "ZX Spectrum 128k, Spanish version"},
    {0x00, 0x0F, "ZX Spectrum, Arabic version"},
    {0x00, 0x10, "TK 90-X"},
    {0x00, 0x11, "TK 95"},
    {0x00, 0x12, "Byte"},
    {0x00, 0x13, "Elwro"},
    {0x00, 0x14, "ZS Scorpion"},
    {0x00, 0x15, "Amstrad CPC 464"},
    {0x00, 0x16, "Amstrad CPC 664"},
    {0x00, 0x17, "Amstrad CPC 6128"},
    {0x00, 0x18, "Amstrad CPC 464+"},
    {0x00, 0x19, "Amstrad CPC 6128+"},
    {0x00, 0x1A, "Jupiter ACE"},
    {0x00, 0x1B, "Enterprise"},
    {0x00, 0x1C, "Commodore 64"},
    {0x00, 0x1D, "Commodore 128"},
    // 01 External storage
    {0x01, 0x00, "Microdrive"},
    {0x01, 0x01, "Opus Discovery"},
    {0x01, 0x02, "Disciple"},
    {0x01, 0x03, "Plus-D"},
    {0x01, 0x04, "Rotronics Wafadrive"},
    {0x01, 0x05, "TR-DOS (BetaDisk)"},
    {0x01, 0x06, "Byte Drive"},
    {0x01, 0x07, "Watsford"},
    {0x01, 0x08, "FIZ"},
    {0x01, 0x09, "Radofin"},
    {0x01, 0x0A, "Didaktik disk drives"},
    {0x01, 0x0B, "BS-DOS (MB-02)"},
    {0x01, 0x0C, "ZX Spectrum +3 disk drive"},
    {0x01, 0x0D, "JLO (Oliger) disk interface"},
    {0x01, 0x0E, "FDD3000"},
    {0x01, 0x0F, "Zebra disk drive"},
    {0x01, 0x10, "Ramex Millenia"},
    {0x01, 0x11, "Larken"},
    // 02 ROM/RAM type add-ons
    {0x02, 0x00, "Sam Ram"},
    {0x02, 0x01, "Multiface"},
    {0x02, 0x02, "Multiface 128k"},
    {0x02, 0x03, "Multiface +3"},
    {0x02, 0x04, "MultiPrint"},
    {0x02, 0x05, "MB-02 ROM/RAM expansion"},
    // 03 Sound devices
    {0x03, 0x00, "Classic AY hardware (compatible with 128k ZXs)"},
    {0x03, 0x01, "Fuller Box AY sound hardware"},
    {0x03, 0x02, "Currah microSpeech"},
    {0x03, 0x03, "SpecDrum"},
    {0x03, 0x04, "AY ACB stereo (A+C=left, B+C=right); Melodik"},
    {0x03, 0x05, "AY ABC stereo (A+B=left, B+C=right)"},
    // 04 Joysticks
    {0x04, 0x00, "Kempston"},
    {0x04, 0x01, "Cursor, Protek, AGF"},
    {0x04, 0x02, "Sinclair 2 Left (12345)"},
    {0x04, 0x03, "Sinclair 1 Right (67890)"},
    {0x04, 0x04, "Fuller"},
    // 05 Mice
    {0x05, 0x00, "AMX mouse"},
    {0x05, 0x01, "Kempston mouse"},
    // 06 Other controllers
    {0x06, 0x00, "Trickstick"},
    {0x06, 0x01, "ZX Light Gun"},
    {0x06, 0x02, "Zebra Graphics Tablet"},
    // 07 Serial Ports
    {0x07, 0x00, "ZX Interface 1"},
    {0x07, 0x01, "ZX Spectrum 128k"},
    // 08 Parallel ports
    {0x08, 0x00, "Kempston S"},
    {0x08, 0x01, "Kempston E"},
    {0x08, 0x02, "ZX Spectrum +3"},
    {0x08, 0x03, "Tasman"},
    {0x08, 0x04, "DK'Tronics"},
    {0x08, 0x05, "Hilderbay"},
    {0x08, 0x06, "INES Printerface"},
    {0x08, 0x07, "ZX LPrint Interface 3"},
    {0x08, 0x08, "MultiPrint"},
    {0x08, 0x09, "Opus Discovery"},
    {0x08, 0x0A, "Standard 8255 chip with ports 31,63,95"},
    // 09 Printers
    {0x09, 0x00, "ZX Printer, Alphacom 32 & compatibles"},
    {0x09, 0x01, "Generic Printer"},
    {0x09, 0x02, "EPSON Compatible"},
    // 0A Modems
    {0x0A, 0x00, "VTX 5000"},
    {0x0A, 0x01, "T/S 2050 or Westridge 2050"},
    // 0B Digitisers
    {0x0B, 0x00, "RD Digital Tracer"},
    {0x0B, 0x01, "DK'Tronics Light Pen"},
    {0x0B, 0x02, "British MicroGraph Pad"},
    // 0C Network adapters
    {0x0C, 0x00, "ZX Interface 1"},
    // 0D Keyboards & keypads
    {0x0D, 0x00, "Keypad for ZX Spectrum 128k"},
    // 0E AD/DA converters
    {0x0E, 0x00, "Harley Systems ADC 8.2"},
    {0x0E, 0x01, "Blackboard Electronics"},
    // 0F EPROM Programmers
    {0x0F, 0x00, "Orme Electronics"},
};

} // namespace

const char *TzxHardwareName(int type, int id) {
    for (const HardwareName &h : kHardware)
        if (h.type == type && h.id == id) return h.name;
    return nullptr;
}
