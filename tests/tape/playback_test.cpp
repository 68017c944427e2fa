// Playback: the tick countdown, the level on the EAR bit and through the
// beeper, the move from run to run and the rewind at the end, the buttons,
// and the ROM load and save traps as the processor meets them at 0x0556
// and 0x04C2.
#include "tape/deck.h"
#include "tape/tape_fixtures.h"

#include "core/memory.h"
#include "core/ports.h"
#include "core/speed.h"
#include "core/z80.h"
#include "sound/sound.h"
#include "tape/capture.h"

namespace {

using namespace tapetest;

// Fixture for the tests that drive the deck directly. The deck, the sound switch and the clock
// settings are globals, so what one test leaves in them would reach the next one.
class Playback : public ::testing::Test {
  protected:
    void SetUp() override { ResetTape(); }
    // Undoes what single tests switch on: sound, fast loading and its two clocks. A test that
    // changes another global has to put it back itself or extend this.
    void TearDown() override {
        ResetTape();
        SetSoundOn(false);
        SetTapeLoadingMethod(0);
        SetSavedClock(0), SetFastLoadingMaxClock(0);
        Set_z80times_per_line(35);
    }
};

// A pure tone carries its pulse length in T-states and its pulse count as parameters and has no
// data bytes. Passing 0 for listed adds the block without a line of its own in the tape list.
void AddTone(uint16_t pulse, uint16_t count, int listed = 1) {
    PureToneParams p{pulse, count};
    AddTapeBlock("", 0x12, 0, nullptr, sizeof p, &p, listed);
}
// The data has to hold the flag byte and the checksum already, as RomBytes and HeaderBytes build
// them. The block's length is 32 bits wide but the parameter's is 16, so the two agree up to
// 65,535 bytes.
void AddRom(const Bytes &data, uint16_t pause = 1000) {
    RomBlockParams p{pause, uint16_t(data.size())};
    AddTapeBlock("", 0x10, int32_t(data.size()), data.data(), sizeof p, &p, 1);
}
// For kinds whose whole parameter is one 16-bit value, such as the pause block 0x20, where 0 means
// stop the tape.
void Add16(uint8_t kind, uint16_t v) { AddTapeBlock("", kind, 0, nullptr, 2, &v, 1); }

// Ticks until the run is used up (or n ticks).
void Tick(uint32_t n) {
    // Calls tapeTick itself, past the T-state countdown in tapeF, so n is a number of samples and
    // not a time.
    for (uint32_t i = 0; i < n; i++)
        tapeTick();
}

// tapeF takes each instruction's T-states off the countdown and ticks once it is at -3 or below,
// then reloads 79. Twenty instructions of 4 give 79 - 80 = -1, no tick; one more gives -5, a tick.
// However far one instruction overshoots, it makes a single tick: 200 leaves 79, and the 4 after
// it 75.
TEST_F(Playback, ATickEvery82OrMoreTStates) {
    struct Case {
        const char *why;
        uint16_t counter;
        std::vector<int> tstates;
        unsigned ticks;
        int16_t after;
    } cases[] = {
        {"twenty 4-T instructions after the reload", 79, std::vector<int>(20, 4), 0, -1},
        {"the twenty-first reaches -5", 79, std::vector<int>(21, 4), 1, 79},
        {"-2 is not yet", 79, {81}, 0, -2},
        {"-3 is", 79, {82}, 1, 79},
        {"the remainder is dropped", 79, {200, 4}, 1, 75},
        {"from the start", 0, {4}, 1, 79},
        {"two in a row", 79, {90, 85}, 2, 79},
    };
    for (const Case &c : cases) {
        // A run much longer than any case needs, so that it never ends here and pos simply counts
        // the ticks.
        tape_deck.len = 1000;
        tape_deck.pos = 0;
        tape_deck.tick_countdown = c.counter;
        for (int t : c.tstates)
            tapeF(t);
        EXPECT_EQ(tape_deck.pos, c.ticks) << c.why;
        // The countdown is unsigned, so a value below zero is stored wrapped round; the cast turns
        // 65,535 back into -1.
        EXPECT_EQ(int16_t(tape_deck.tick_countdown), c.after) << c.why;
    }
}

// The processor's deadline: the next tick only while something needs ticks,
// and a single instruction at the load trap's point, where the trap may
// start the tape without ending the run.
TEST_F(Playback, TheTapeSetsADeadlineOnlyWhileItNeedsTicks) {
    // With the countdown at 40 the tick comes at -3, which is 43 T-states away. A deadline that is
    // too long would make the processor run past a tick, and at 0x0556 past the start of the tape.
    // The last case shows that a tape already playing keeps its normal deadline even there.
    struct Case {
        const char *why;
        uint32_t pos, len;
        int paused, direct_tape, direct_mic;
        uint16_t pc;
        int deadline;
    } cases[] = {
        {"nothing loaded", 0, 0, 0, 0, 0, 0x8000, kNoTapeTick},
        {"a run played out", 500, 500, 0, 0, 0, 0x8000, kNoTapeTick},
        {"paused", 10, 500, 1, 0, 0, 0x8000, kNoTapeTick},
        {"playing: the countdown and the 3 it may overrun", 10, 500, 0, 0, 0, 0x8000, 40 + 3},
        {"Direct Tape", 0, 0, 0, 1, 0, 0x8000, 40 + 3},
        {"Direct MIC", 0, 0, 0, 0, 1, 0x8000, 40 + 3},
        {"idle at the load trap", 0, 0, 0, 0, 0, 0x0556, 1},
        {"playing at the load trap", 10, 500, 0, 0, 0, 0x0556, 40 + 3},
    };
    for (const Case &c : cases) {
        tape_deck.pos = c.pos;
        tape_deck.len = c.len;
        tape_deck.paused = c.paused;
        tape_deck.direct_tape = c.direct_tape;
        tape_deck.tick_countdown = 40;
        // Direct MIC is switched through its function, not a field of the deck, so it has to be
        // turned on and off around the checks.
        if (c.direct_mic) tape_DirectMIC(1);
        pz80.PC = c.pc;
        EXPECT_EQ(TapeTStatesToNextTick(), c.deadline) << c.why;
        EXPECT_EQ(TapeIsPlaying(), c.pos < c.len && !c.paused) << c.why;
        if (c.direct_mic) {
            tape_DirectMIC(0);
            // Turning Direct MIC off adds a recording block even when no tick came, so the tape is
            // emptied again for the next case.
            FreeTape();
        }
    }
    tape_deck.direct_tape = 0;
    // The last case leaves the processor at the load trap's address.
    pz80.PC = 0;
}

// Each tick must show the same level in two places: bit 6 of port 0xFE and one beeper entry in the
// sound log. The log is bounded and is filled only while sound is on.
TEST_F(Playback, TheLevelReachesTheEarBitAndTheBeeper) {
    AddTone(2168, 4); // 28 samples a pulse from level 0
    tape_store.current = tape_store.first;
    tapeFill_tape(1);
    SetSoundOn(true);
    SilenceAy(); // the log empty
    for (uint32_t n = 1; n < 60; n++) {
        tapeTick();
        ASSERT_EQ(tape_deck.pos, n);
        // Pulses alternate from level 0: samples 0 to 27 are low, 28 to 55 high, and from 56 the
        // third pulse is low again. The loop stops at 59, inside that third pulse.
        const int level = n < 28 ? 0 : n < 56 ? 1 : 0;
        ASSERT_EQ(InPort(0xFE, 0x7F) & 0x40, level ? 0x40 : 0) << n;
        ASSERT_EQ(AyLoggedWrites(), int(n));
        EXPECT_EQ(AyLoggedWrite(int(n) - 1).reg, PSG_BEEPER);
        EXPECT_EQ(AyLoggedWrite(int(n) - 1).value, level) << n;
    }
    // Fills what is left of the log by hand, so that the next tick meets it exactly full.
    while (AyLoggedWrites() < PSG_LOG_SIZE)
        AYWriteRegNV(PSG_BEEPER, 0);
    tapeTick();
    EXPECT_EQ(AyLoggedWrites(), PSG_LOG_SIZE) << "a full log takes nothing more";
    SetSoundOn(false);
    SilenceAy();
    tapeTick();
    EXPECT_EQ(AyLoggedWrites(), 0) << "nothing is logged without sound";
}

// The tick that uses up a run also prepares the next one, so no tick is lost between blocks. The
// first tone is 2 x 28 = 56 samples, the second 4 x 13 = 52, since 1000 T-states take 13 samples
// of 79. After the last block the deck is rewound but has an empty run, so further ticks do
// nothing.
TEST_F(Playback, RunFollowsRunAndTheTapeRewindsAtItsEnd) {
    AddTone(2168, 2);
    AddTapeBlock("", 0x30, 2, "hi", 0, nullptr, 1);
    AddTone(1000, 4);
    auto blocks = Blocks();
    tape_store.current = tape_store.first;
    tapeFill_tape(1);
    EXPECT_EQ(tape_deck.len, 56u);
    Tick(56);
    EXPECT_EQ(tape_store.current, blocks[2]) << "the description is passed over";
    EXPECT_EQ(tape_deck.pos, 0u);
    EXPECT_EQ(tape_deck.len, 52u);
    EXPECT_EQ(tape_deck.show_status, 2);
    Tick(52);
    EXPECT_EQ(tape_store.current, blocks[0]) << "rewound";
    EXPECT_EQ(tape_deck.len, 0u);
    EXPECT_EQ(tape_deck.show_status, 0);
    EXPECT_EQ(headless_tape_selected, 1);
    EXPECT_EQ(Sensitive("tape_stop"), 0);
    EXPECT_EQ(Sensitive("tape_pause"), 0);
    Tick(10);
    EXPECT_EQ(tape_deck.pos, 0u) << "and stopped";
}

// Starting a run with the fast method sets the clock slider to the maximum, and the end of the
// tape sets it back to the saved clock. The log is cleared before each half so that a message from
// the other half cannot satisfy the check.
TEST_F(Playback, FastLoadingFollowsTheSignal) {
    SetTapeLoadingMethod(1);
    SetFastLoadingMaxClock(70);
    SetSavedClock(35);
    AddTone(2168, 2);
    tape_store.current = tape_store.first;
    UiLog().clear();
    tapeFill_tape(1);
    EXPECT_TRUE(Logged("SetScaleValue scale 70"));
    UiLog().clear();
    Tick(56);
    EXPECT_TRUE(Logged("SetScaleValue scale 35")) << "the end of the tape";
}

// TapeNextNext returns 1 when it had to go round the end of the tape and 0 otherwise. A group
// counts as one stop: from its start or from a member inside it, the next block is the one after
// the group's end.
TEST_F(Playback, NextBlockSkipsInformationAndGroupMembers) {
    AddTone(1, 1);                                     // 1
    AddTapeBlock("", 0x30, 1, "d", 0, nullptr, 1);     // 2, informational
    AddTapeBlock("", 0x21, 1, "G", 0, nullptr, 1);     // 3
    AddTapeBlock("", 0x12, 0, nullptr, 0, nullptr, 0); // member
    AddTapeBlock("", 0x22, 0, nullptr, 0, nullptr, 0); // member
    AddTone(1, 1);                                     // 4
    auto b = Blocks();
    struct Case {
        TapeBlock *from;
        TapeBlock *to;
        int wrapped;
    } cases[] = {{b[0], b[2], 0}, {b[2], b[5], 0}, {b[3], b[5], 0}, {b[5], b[0], 1}, {nullptr, b[0], 0}};
    for (const Case &c : cases) {
        tape_store.current = c.from;
        EXPECT_EQ(TapeNextNext(), c.wrapped);
        EXPECT_EQ(tape_store.current, c.to);
        EXPECT_EQ(headless_tape_selected, c.to->list_position);
    }
    ResetTape();
    AddTone(1, 1);
    AddTapeBlock("", 0x30, 1, "d", 0, nullptr, 1);
    tape_store.current = tape_store.first;
    // The description cannot be chosen, so the search comes back to the tone it began at and still
    // reports a wrap.
    EXPECT_EQ(TapeNextNext(), 1) << "no other block";
    EXPECT_EQ(tape_store.current, tape_store.first);
    ResetTape();
    // An empty tape also returns 1, so a caller cannot take the result to mean that there is a
    // current block.
    EXPECT_EQ(TapeNextNext(), 1);
    EXPECT_EQ(tape_store.current, nullptr);
}

// Pause keeps the run and its position, so Play goes on at sample 30 of 280. Stop throws the run
// away and moves on to the next block. With a real tape in use Play shows a message and starts
// nothing.
TEST_F(Playback, StopPauseAndPlay) {
    AddTone(2168, 10);
    AddTone(1000, 10);
    auto blocks = Blocks();
    tape_SetActiveAndPause(tape_store.first);
    tape_playF();
    Tick(30);
    tape_pauseF();
    EXPECT_TRUE(Logged("SetLabelText tape_status TAPE PAUSED"));
    EXPECT_EQ(TapeStatusShown(), 1);
    EXPECT_EQ(Sensitive("tape_play"), 1);
    EXPECT_EQ(Sensitive("tape_pause"), 0);
    Tick(10);
    EXPECT_EQ(tape_deck.pos, 30u) << "paused";
    tape_playF();
    EXPECT_EQ(tape_deck.paused, 0);
    EXPECT_EQ(tape_deck.pos, 30u) << "the run goes on where it was";
    Tick(10);
    EXPECT_EQ(tape_deck.pos, 40u);

    tape_stopF();
    EXPECT_EQ(tape_store.current, blocks[1]) << "a stopped block is not played again";
    EXPECT_EQ(tape_deck.len, 0u);
    EXPECT_EQ(tape_deck.show_status, 0);
    EXPECT_EQ(Sensitive("tape_stop"), 0);

    tape_deck.direct_tape = 1;
    UiLog().clear();
    tape_playF();
    EXPECT_EQ(UiLog(), std::vector<std::string>{"MessageBoxErr Can't play. Emulator uses real tape."});
    EXPECT_EQ(tape_deck.len, 0u);
}

// The stop block stays current while the tape is paused. If Play began at the current block it
// would meet the same stop again, so it has to move on first: the tone after it gives 2 x 13 = 26
// samples.
TEST_F(Playback, PlayAfterAStopBlockGoesOnAfterIt) {
    AddTone(2168, 2);
    Add16(0x20, 0);
    AddTone(1000, 2);
    auto blocks = Blocks();
    tape_store.current = tape_store.first;
    tapeFill_tape(1);
    Tick(56);
    EXPECT_EQ(tape_deck.paused, 1) << "the stop block pauses the tape";
    EXPECT_EQ(tape_store.current, blocks[1]);
    tape_playF();
    EXPECT_EQ(tape_store.current, blocks[2]);
    EXPECT_EQ(tape_deck.len, 26u);
}

// The method stays within 0 and 1, and a press at either limit writes nothing to the UI. That is
// why the log ends with exactly two entries after four presses.
TEST_F(Playback, LoadingMethodArrows) {
    SetTapeLoadingMethod(0);
    tape_loading_methodDecrease();
    EXPECT_EQ(TapeLoadingMethod(), 0);
    EXPECT_TRUE(UiLog().empty());
    tape_loading_methodIncrease();
    EXPECT_EQ(TapeLoadingMethod(), 1);
    tape_loading_methodIncrease();
    EXPECT_EQ(TapeLoadingMethod(), 1);
    tape_loading_methodDecrease();
    EXPECT_EQ(UiLog(), (std::vector<std::string>{"SetTextFieldText tape_q Fast loading",
                                                 "SetTextFieldText tape_q Slow loading"}));
}

// ---- The traps, as the processor meets them ------------------------------

class Traps : public Playback {
  protected:
    // Makes a trap's return visible: a routine the trap has served comes back to 0x1234, while one
    // that really runs leaves PC elsewhere.
    void SetUp() override {
        Playback::SetUp();
        BareZ80();
        SetZ80TrapPoints(1);
        // A return address on the stack, and a NOP at each routine.
        pz80.SP = 0xF000;
        // The Z80 keeps words low byte first, so 0x34 then 0x12 is the address 0x1234.
        WriteByte(0xF000, 0x34);
        WriteByte(0xF001, 0x12);
    }
    void TearDown() override {
        // The save test ends with TR-DOS paged in, which would keep the traps from acting in the
        // next test.
        SetTrdosPaged(0);
        Playback::TearDown();
    }
    // Runs one processor step at pc with the registers the ROM routines take: IX the address, DE
    // the length, A the flag byte. SP is set anew each time because a trap's return pops it. F is
    // left alone, so a test that cares about the carry sets it before the call. The step gives 4
    // when a trap has acted.
    int Enter(uint16_t pc, uint16_t ix, uint16_t de, uint8_t a = 0xFF) {
        pz80.PC = pc;
        pz80.SP = 0xF000;
        pz80.IX.w = ix;
        pz80.DE.w = de;
        pz80.AF.b.h = a;
        return Z80Step(0);
    }
};

// IX and DE select where the bytes go and how many, and the flag byte itself is not copied. Of the
// header's 19 bytes, DE = 17 takes numbers 1 to 17 and leaves the checksum out.
TEST_F(Traps, LoadCopiesTheBlockAfterItsFlag) {
    const Bytes header = HeaderBytes(3, "code", 5, 40000, 0);
    AddRom(header);
    AddRom(RomBytes(0xFF, {1, 2, 3, 4, 5}));
    tape_SetActiveAndPause(tape_store.first);
    EXPECT_EQ(Enter(0x0556, 0x9000, 17, 0x00), 4);
    EXPECT_EQ(pz80.PC, 0x1234) << "returned";
    EXPECT_EQ(pz80.SP, 0xF002);
    EXPECT_EQ(pz80.IX.w, 0x9000) << "registers as they came";
    EXPECT_EQ(pz80.DE.w, 17);
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(ReadByte(uint16_t(0x9000 + i)), header[1 + i]);
    EXPECT_EQ(tape_store.current, Blocks()[1]);
    EXPECT_GT(tape_deck.len, 0u) << "the next block plays, for a loader of the program's own";
    EXPECT_EQ(TapeRunTakeable(), Blocks()[1]) << "and the trap may take it";
    EXPECT_EQ(tape_deck.pending_pause_ms, 0) << "the pause the header owed began the run";
    // 44,100 samples of pause, 16,128 pilot pulses of 28, two sync pulses of 9 + 10 = 19, and 30
    // more into the data. This run was started by the trap and not by Play, so the trap may still
    // take the block however far it has played.
    Tick(44100 + 16128 * 28 + 19 + 30); // a BASIC loader that waited: the ROM comes in the data
    EXPECT_EQ(TapeRunTakeable(), Blocks()[1]) << "still the trap's";

    // DE asks for more than the block holds: the rest of memory stays.
    for (int i = 0; i < 16; i++)
        WriteByte(uint16_t(0xA000 + i), 0xEE);
    EXPECT_EQ(Enter(0x0556, 0xA000, 12), 4);
    // After its flag the block has six bytes, the five of data and the checksum 0xFE, so six of
    // the twelve asked for are written and the other six keep 0xEE.
    const Bytes want{1, 2, 3, 4, 5, 1 ^ 2 ^ 3 ^ 4 ^ 5 ^ 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(ReadByte(uint16_t(0xA000 + i)), want[i]) << i;
    EXPECT_EQ(tape_store.current, tape_store.first) << "wrapped round to the first block";
}

// When the trap declines, the ROM routine has to run and find a signal, so entering it also starts
// the block's run. With a real tape the signal comes from outside, and the deck must stay empty.
TEST_F(Traps, WhenTheTrapCannotLoad) {
    struct Case {
        const char *why;
        int traps, trdos, direct;
        Bytes block;
        bool started; // the routine runs, with the block's signal
    } cases[] = {
        {"traps off", 0, 0, 0, RomBytes(0xFF, {1}), true},
        {"TR-DOS paged", 1, 1, 0, RomBytes(0xFF, {1}), true},
        {"a flag the ROM does not save", 1, 0, 0, RomBytes(0x42, {1}), true},
        {"a real tape", 1, 0, 1, RomBytes(0xFF, {1}), false},
    };
    for (const Case &c : cases) {
        ResetTape();
        AddRom(c.block);
        tape_SetActiveAndPause(tape_store.first);
        SetTapeTraps(c.traps);
        SetTrdosPaged(c.trdos);
        tape_deck.direct_tape = c.direct;
        // A marker that differs from the block's data byte 1, so that any copying by the trap
        // would show.
        WriteByte(0x9000, 0x77);
        Enter(0x0556, 0x9000, 1);
        EXPECT_NE(pz80.PC, 0x1234) << c.why << ": the routine itself runs";
        EXPECT_EQ(ReadByte(0x9000), 0x77) << c.why;
        EXPECT_EQ(tape_deck.len > 0, c.started) << c.why;
        SetTrdosPaged(0);
        tape_deck.direct_tape = 0;
    }
}

TEST_F(Traps, ASignalUnderWayIsLeftToTheRom) {
    // Play makes a signal of a block the trap could load: the ROM then reads
    // it from that signal, and the trap takes the next block when it comes.
    AddRom(HeaderBytes(3, "code", 3, 0x9000, 0));
    AddRom(RomBytes(0xFF, {9, 8, 7}));
    tape_SetActiveAndPause(tape_store.first);
    tape_playF();
    EXPECT_GT(tape_deck.len, 0u);
    Tick(1000);
    WriteByte(0x9000, 0x77);
    // Flag and length both fit the header block, so the running signal is the one thing that keeps
    // the trap from taking it.
    Enter(0x0556, 0x9000, 17, 0x00);
    EXPECT_NE(pz80.PC, 0x1234) << "the routine itself runs";
    EXPECT_EQ(ReadByte(0x9000), 0x77);
    EXPECT_EQ(tape_store.current, tape_store.first);
    EXPECT_EQ(tape_deck.pos, 1000u) << "the signal goes on";
    Tick(tape_deck.len - 1000);
    EXPECT_EQ(tape_store.current, Blocks()[1]);
    // The second block's run began because the tape moved on, not because of Play, so the trap may
    // take it.
    EXPECT_EQ(Enter(0x0556, 0x9000, 3), 4);
    EXPECT_EQ(ReadByte(0x9000), 9);
    EXPECT_EQ(ReadByte(0x9002), 7);

    // Turbo blocks, groups and recordings are never the trap's.
    struct Case {
        const char *why;
        void (*add)();
    } cases[] = {
        {"a turbo block",
         [] {
             // These are the ROM's own pulse lengths and the data is a flag the ROM uses, so it is
             // the kind 0x11 that keeps the trap away and not the timing. The length is three
             // bytes, low byte first.
             TurboBlockParams p{2168, 667, 735, 855, 1710, 100, 8, 1000, {1, 0, 0}};
             AddTapeBlock("", 0x11, 1, "\xFF", sizeof p, &p, 1);
         }},
        {"a group",
         [] {
             AddTapeBlock("", 0x21, 1, "G", 0, nullptr, 1);
             AddRom(RomBytes(0xFF, {1}));
             // AddRom always lists its block; a member of a group has no line of its own, so its
             // position is cleared by hand.
             tape_store.first->next->list_position = 0;
             AddTapeBlock("", 0x22, 0, nullptr, 0, nullptr, 0);
         }},
        {"a direct recording",
         [] {
             DirectRecParams p{79, 0, 8, {2, 0, 0}};
             AddTapeBlock("", 0x15, 2, "\xF0\x0F", sizeof p, &p, 1);
         }},
    };
    for (const Case &c : cases) {
        ResetTape();
        c.add();
        // A block the trap could take follows each case, so skipping ahead to it would show as a
        // return to 0x1234.
        AddRom(RomBytes(0xFF, {1}));
        tape_SetActiveAndPause(tape_store.first);
        Enter(0x0556, 0x9000, 1);
        EXPECT_NE(pz80.PC, 0x1234) << c.why << ": the ROM reads its signal";
        ASSERT_GT(tape_deck.len, 3u) << c.why;
        Tick(3);
        Enter(0x0556, 0x9000, 1);
        EXPECT_NE(pz80.PC, 0x1234) << c.why << ": entered again, the signal still goes on";
        EXPECT_EQ(tape_deck.pos, 3u) << c.why;
        EXPECT_EQ(tape_store.current, tape_store.first) << c.why;
    }
}

// A mismatch still uses up the block. With a header asked for and data there, memory keeps 0x77,
// the carry is cleared and the second block becomes current; the next call finds the wanted flag
// there and loads 4.
TEST_F(Traps, TheFlagByteDecides) {
    // LD-BYTES loads a block only when its flag is the one in A; for another
    // it returns with the carry clear, and the ROM asks again.
    struct Case {
        const char *why;
        uint8_t asked, flag;
        bool loaded;
    } cases[] = {
        {"a header asked, a header there", 0x00, 0x00, true},
        {"data asked, data there", 0xFF, 0xFF, true},
        {"a header asked, data there", 0x00, 0xFF, false},
        {"data asked, a header there", 0xFF, 0x00, false},
    };
    for (const Case &c : cases) {
        ResetTape();
        AddRom(RomBytes(c.flag, {1, 2, 3}));
        AddRom(RomBytes(c.asked, {4, 5, 6}));
        tape_SetActiveAndPause(tape_store.first);
        WriteByte(0x9000, 0x77);
        pz80.AF.b.l = FLAG_C | FLAG_Z; // SCF: load, not verify
        EXPECT_EQ(Enter(0x0556, 0x9000, 3, c.asked), 4) << c.why;
        EXPECT_EQ(ReadByte(0x9000), c.loaded ? 1 : 0x77) << c.why;
        EXPECT_EQ(pz80.AF.b.l & FLAG_C, c.loaded ? FLAG_C : 0) << c.why;
        EXPECT_EQ(pz80.AF.b.l & FLAG_Z, FLAG_Z) << c.why << ": the other flags as they came";
        EXPECT_EQ(tape_store.current, Blocks()[1]) << c.why << ": passed over either way";
        if (!c.loaded) {
            // The refused call cleared the carry, and Enter does not touch F, so the request to
            // load has to be set again.
            pz80.AF.b.l = FLAG_C;
            EXPECT_EQ(Enter(0x0556, 0x9000, 3, c.asked), 4) << c.why;
            EXPECT_EQ(ReadByte(0x9000), 4) << c.why << ": the next block is the one asked for";
        }
    }
}

TEST_F(Traps, SilenceBeforeAStandardBlockIsSkipped) {
    // A direct-recording header ends with a pause the ROM would only wait
    // through: entered during it, the trap takes the standard block after it.
    DirectRecParams p{79, 1000, 8, {2, 0, 0}};
    AddTapeBlock("", 0x15, 2, "\xF0\x0F", sizeof p, &p, 1);
    AddRom(RomBytes(0xFF, {7, 8}));
    tape_SetActiveAndPause(tape_store.first);
    Enter(0x0556, 0x9000, 2);
    Tick(15);
    Enter(0x0556, 0x9000, 2);
    EXPECT_NE(pz80.PC, 0x1234) << "the recording still plays";
    Tick(100);
    EXPECT_EQ(Enter(0x0556, 0x9000, 2), 4) << "in its pause";
    EXPECT_EQ(ReadByte(0x9000), 7);
    EXPECT_EQ(ReadByte(0x9001), 8);
    // The block taken was the last one, so no next run is prepared, unlike after a load in the
    // middle of the tape.
    EXPECT_EQ(tape_store.current, tape_store.first) << "the tape ended and rewound";
    EXPECT_EQ(tape_deck.len, 0u);

    // A pause block on its own likewise.
    ResetTape();
    Add16(0x20, 2000);
    AddRom(RomBytes(0xFF, {9}));
    tape_SetActiveAndPause(tape_store.first);
    // The first entry starts the pause's run and lets the routine run; the second one, during the
    // pause, goes through the trap.
    Enter(0x0556, 0x9000, 1);
    EXPECT_NE(pz80.PC, 0x1234);
    Tick(10);
    EXPECT_EQ(Enter(0x0556, 0x9000, 1), 4);
    EXPECT_EQ(ReadByte(0x9000), 9);
}

// The pause outlives a rewind, and a LOAD does not end it; Play or Stop does. The buttons must
// agree with that state, or the user would have no way to start the tape again.
TEST_F(Traps, APausedTapeWaitsForPlayAlsoAfterAReset) {
    AddTone(2168, 100);
    AddRom(RomBytes(0xFF, {1}));
    tape_SetActiveAndPause(tape_store.first);
    SetTapeTraps(0);
    Enter(0x0556, 0x9000, 1); // LOAD "" starts the tape
    Tick(50);
    tape_pauseF();
    tape_SetActiveAndPause(tape_store.first); // the reset rewinds
    EXPECT_EQ(tape_deck.paused, 1);
    EXPECT_EQ(Sensitive("tape_play"), 1);
    EXPECT_EQ(Sensitive("tape_stop"), 1);
    EXPECT_EQ(Sensitive("tape_pause"), 0);
    Enter(0x0556, 0x9000, 1); // LOAD "" again
    EXPECT_EQ(tape_deck.len, 0u) << "nothing starts under a paused tape";
    EXPECT_EQ(Sensitive("tape_play"), 1);
    tape_playF();
    EXPECT_EQ(tape_deck.paused, 0);
    // Play skips a block when the tape stands paused on a stop block. Here the rewound block has
    // not been played, so it must start with it: 100 pulses of 28 samples.
    EXPECT_EQ(tape_store.current, tape_store.first) << "from the first block, not past it";
    EXPECT_EQ(tape_deck.len, 100u * 28);
    EXPECT_EQ(Sensitive("tape_play"), 0);
    EXPECT_EQ(Sensitive("tape_pause"), 1);
    Tick(5);
    EXPECT_EQ(tape_deck.pos, 5u) << "and it moves";

    // Stop instead of Play leaves the pause without skipping a block.
    tape_pauseF();
    tape_SetActiveAndPause(tape_store.first);
    // The rewind left no run to stop, so Stop clears the pause and keeps the current block, where
    // stopping a playing one moves on.
    tape_stopF();
    EXPECT_EQ(tape_deck.paused, 0);
    EXPECT_EQ(tape_store.current, tape_store.first);
    Enter(0x0556, 0x9000, 1);
    EXPECT_EQ(tape_deck.len, 100u * 28) << "LOAD starts it";
}

TEST_F(Traps, APlayingDirectRecordingIsNotStopped) {
    DirectRecParams p{79, 0, 8, {2, 0, 0}};
    AddTapeBlock("", 0x15, 2, "\xF0\x0F", sizeof p, &p, 1);
    AddRom(RomBytes(0xFF, {1}));
    tape_SetActiveAndPause(tape_store.first);
    tape_playF();
    Tick(3);
    Enter(0x0556, 0x9000, 1);
    EXPECT_EQ(tape_deck.pos, 3u);
    EXPECT_EQ(tape_store.current, tape_store.first);
}

// The save trap acts with the tape traps on or off, unlike the load trap. The block gets the flag
// from A, the DE bytes from IX on, and a checksum: 1 + 5 + 1 = 7 bytes.
TEST_F(Traps, SaveAppendsTheBytesAsAROMBlock) {
    for (int traps : {1, 0}) {
        ResetTape();
        SetTapeTraps(traps);
        const Bytes payload{10, 20, 30, 40, 50};
        for (size_t i = 0; i < payload.size(); i++)
            WriteByte(uint16_t(0x8000 + i), payload[i]);
        EXPECT_EQ(Enter(0x04C2, 0x8000, 5, 0xFF), 4);
        EXPECT_EQ(pz80.PC, 0x1234);
        ASSERT_EQ(Blocks().size(), 1u);
        EXPECT_EQ(DataOf(tape_store.first), RomBytes(0xFF, payload));
        RomBlockParams p = TapeParams<RomBlockParams>(tape_store.first);
        EXPECT_EQ(p.pause, 1000);
        EXPECT_EQ(p.length, 7);
        EXPECT_EQ(tape_store.first->list_position, 1);
        EXPECT_EQ(tape_deck.show_status, 1);
    }
    // Addresses wrap round; a whole 64 KiB is one byte too many for the length field.
    ResetTape();
    // The first byte comes from 0xFFFF and the next from 0x0000. With flag and checksum, 65,535
    // bytes become 65,537; the block's own length holds that, while the 16-bit parameter keeps
    // 65,537 - 65,536 = 1.
    Enter(0x04C2, 0xFFFF, 0xFFFF, 0x00);
    EXPECT_EQ(tape_store.first->length, 65537);
    EXPECT_EQ(TapeParams<RomBlockParams>(tape_store.first).length, 1);
    SetTrdosPaged(1);
    Enter(0x04C2, 0x8000, 5, 0xFF);
    EXPECT_EQ(Blocks().size(), 1u) << "not while TR-DOS is paged";
}

} // namespace
