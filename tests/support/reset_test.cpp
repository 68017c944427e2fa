// What one test leaves behind must not reach the next: each row dirties a
// subsystem the way a test once did and checks that the reset run before
// every test gives the start-up behaviour back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/ui.h"
#include "core/z80.h"
#include "disk/betadisk.h"
#include "disk/drives.h"
#include "display/palette.h"
#include "display/render.h"
#include "frontend/config.h"
#include "support/test_support.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

TEST(ResetEverySubsystem, GivesEachSubsystemItsStartUpBehaviourBack) {
    static uint16_t image[640 * 480];
    const PureToneParams tone{2168, 5}; // five pulses of 28 samples
    TapeBlock block{};
    block.kind = 0x12;
    block.params = const_cast<PureToneParams *>(&tone);
    block.params_length = sizeof tone;
    struct Case {
        const char *why;
        std::function<void()> dirty;
        std::function<bool()> clean;
    } cases[] = {
        {"the TR-DOS ROM is empty and paged out",
         [] {
             memset(RomBank(kRomTrdos), 0x3C, kBankSize);
             SetTrdosPaged(1);
         },
         [] {
             return TrdosPaged() == 0 && RomBank(kRomTrdos)[0] == 0 && RomBank(kRomTrdos)[kBankSize - 1] == 0;
         }},
        {"RAM banks are empty", [] { RamBank(4)[848] = 0xA8; }, [] { return RamBank(4)[848] == 0; }},
        {"work procedures are numbered from 1 again",
         [] {
             ui_AddVideoWorkProc();
             ui_AddVideoWorkProc();
         },
         [] { return ui_AddVideoWorkProc() == 1 && UiLog().size() == 1; }},
        {"a signal that reached the buffer's end writes again",
         [&] {
             uint32_t at = TAPE_SAMPLES - 10;
             Fill(tape_signal, &at, &block);
             tape_signal[1] = 0x0F;
         },
         [&] {
             const bool empty = tape_signal[1] == 0;
             uint32_t at = 0;
             Fill(tape_signal, &at, &block);
             return empty && at == 5 * 28;
         }},
        {"the paging is as at power-on: 128K model, ROM 0 and bank 0 in, bank 5 shown",
         [] {
             SetModelName("Scorpion");
             Port1ffdScOut(0x12); // the Scorpion's ROM, pages 8-15
             Port7ffdOut(0x3F);   // bank 7 shown, ROM 1, paging locked
             SetBorderColour(2);
         },
         [] {
             return ModeIs("128") && Port7ffdLatch() == 0 && Port1ffdLatch() == 0 && PagingActive() == 1 &&
                    memory_map.rom_at_0000 == RomBank(kRom0) && memory_map.ram_at_c000 == RamBank(0) &&
                    memory_map.screen48 == RamBank(5) && memory_map.attrib48 == RamBank(5) + 6144 &&
                    BorderColour() == 7;
         }},
        {"the joystick is a released Kempston, the mouse idle, the bus 0xFF",
         [] {
             SetJoystickType(2);
             SetKempston(0x1F);
             MouseMove(100, 100, 7);
             SetIdleBus(0x5A);
         },
         [] {
             return JoystickType() == 0 && InPort(0x1F, 0x00) == 0 && InPort(0xDF, 0xFA) == 0xFF &&
                    IdleBus() == 0xFF;
         }},
        {"the processor's trap points are on", [] { SetZ80TrapPoints(0); },
         [] { return Z80TrapPoints() == 1; }},
        {"no key is held", [] { *KeyRow(1) = 0xFE; },
         [] { return *KeyRow(1) == 0xFF && InPort(0xFE, 0xFD) == 0xBF; }},
        {"the disk lamp is off", [] { InPortTRDOS(0x3F); }, [] { return !DiskLampLit(); }},
        {"no image is attached to the renderer",
         [] {
             SetImageDepth(16);
             AttachImage(image);
         },
         [] { return !RenderCurrentFrame(); }},
        {"the depth-8 cells are forgotten",
         [] {
             const uint8_t cells[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
             SetImageDepth(8);
             FillPalettes(8, cells);
         },
         [] {
             return CurrentImage().depth == 24 && CurrentImage().colors[3] == 0 &&
                    CurrentImage().XColors8_2[3] == 0;
         }},
        {"the configuration's own values are the start-up ones",
         [] {
             SetDialogDirectory(FileDialogKind::Tapes, "/tapes");
             SetRefreshRate(8);
             SetLedsShown(0);
         },
         [] {
             const ConfigValues &c = CurrentConfig();
             return c.tape_directory[0] == 0 && c.refresh_fr == 50 && c.leds_global == 1 && c.ay_sound == 1;
         }},
        {"every drive is empty with its head at track 0, writable",
         [] {
             SetHeadTrack(2, 40);
             SetWriteProtect(2, 1);
         },
         [] { return Drive(2).head_track == 0 && Drive(2).write_protect == 0 && NoDiskInDrive(); }},
        {"the frame loop is stopped with nothing registered",
         [] {
             init_timer();
             SetFrameBalance(3);
         },
         [] { return FramesRunning() == 0 && FrameWorkProc() == 0 && FrameBalance() == 0; }},
    };
    for (const Case &c : cases) {
        c.dirty();
        ResetEverySubsystem();
        EXPECT_TRUE(c.clean()) << c.why;
        ResetEverySubsystem();
    }
}

} // namespace
