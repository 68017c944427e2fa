// The processor on a bare 64 KiB of RAM: instructions with their T-states,
// flags, registers and memory, interrupts and the halt state, R, the trap
// points, and the instructions that must never stop the emulator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "sound/sound.h"
#include "support/test_support.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

// A state is written as space-separated NAME=hex items: registers (A, F,
// BC, IX, IXH, AF', SP, PC, I, R, R7, IFF, IM, HALT), memory ((9000)=12,34
// for consecutive bytes), and the machine around the processor: KEMPSTON,
// IDLEBUS (the idle bus), LAST7FFD, BORDER, LATCH and AY0-AY15 (the AY), TRAPS
// (the trap points), TRDOS, DIRECT (direct_recording).
// F:letters gives F by its set flags: S Z 5 H 3 V N C, or "-" for none.
struct Field {
    // A Field is filled in one way only: one of the three pointers, or the get and set pair. The
    // rest stay null, and that is how Get and Set find out which kind they have.
    uint8_t *b = nullptr;
    uint16_t *w = nullptr;
    int *i = nullptr;
    // State another subsystem owns, through its functions.
    std::function<unsigned()> get;
    // Receives the unsigned value as parsed; each setter narrows it to the width its subsystem
    // takes.
    std::function<void(unsigned)> set;
    // Tries the accessor first, then the byte, the word and last the int. The int pointer is used
    // without a test, so a Field with nothing filled in would dereference null.
    unsigned Get() const { return get ? get() : b ? *b : w ? *w : unsigned(*i); }
    // Const because it changes the state pointed to and not the Field, which lets the table
    // returned by Fields be const. A value too wide for the target loses its high bits.
    void Set(unsigned v) const {
        if (set) set(v);
        else if (b) *b = uint8_t(v);
        else if (w) *w = uint16_t(v);
        else *i = int(v);
    }
};

// Maps each name of the notation to its place in the live machine. The table is built on the first
// call and kept, and it holds addresses and functions instead of values, so a later Get sees the
// current state.
const std::map<std::string, Field> &Fields() {
    static const std::map<std::string, Field> fields = [] {
        // The table keeps addresses inside this one global, so tests must change pz80 in place.
        Z80Registers &z = pz80;
        std::map<std::string, Field> f;
        // f[n] creates the entry when the name is new, with its other members null, so each helper
        // only has to fill in its own kind.
        auto b = [&f](const char *n, uint8_t *p) { f[n].b = p; };
        auto w = [&f](const char *n, uint16_t *p) { f[n].w = p; };
        auto i = [&f](const char *n, int *p) { f[n].i = p; };
        // Takes plain function pointers, which a lambda converts to only when it captures nothing.
        // The AY entries below capture their register number and so are built without this helper.
        auto a = [&f](const char *n, unsigned (*get)(), void (*set)(unsigned)) {
            f[n].get = get;
            f[n].set = set;
        };
        // The halves share storage with the pairs registered below: setting B also changes BC.
        // RunCase relies on this to work out the expected value of one from the other.
        b("A", &z.AF.b.h), b("F", &z.AF.b.l), b("B", &z.BC.b.h), b("C", &z.BC.b.l);
        b("D", &z.DE.b.h), b("E", &z.DE.b.l), b("H", &z.HL.b.h), b("L", &z.HL.b.l);
        b("IXH", &z.IX.b.h), b("IXL", &z.IX.b.l), b("IYH", &z.IY.b.h), b("IYL", &z.IY.b.l);
        w("AF", &z.AF.w), w("BC", &z.BC.w), w("DE", &z.DE.w), w("HL", &z.HL.w);
        w("AF'", &z.AF_.w), w("BC'", &z.BC_.w), w("DE'", &z.DE_.w), w("HL'", &z.HL_.w);
        w("IX", &z.IX.w), w("IY", &z.IY.w), w("SP", &z.SP), w("PC", &z.PC);
        // IFF stands for IFF1 alone.
        b("I", &z.I), b("R", &z.R), b("R7", &z.R7), b("IFF", &z.IFF1), b("IM", &z.IM);
        i("HALT", &z.halted);
        a("KEMPSTON", [] { return unsigned(Kempston()); }, [](unsigned v) { SetKempston(uint8_t(v)); });
        a("IDLEBUS", [] { return unsigned(IdleBus()); }, [](unsigned v) { SetIdleBus(uint8_t(v)); });
        a("BORDER", [] { return unsigned(BorderColour()); }, [](unsigned v) { SetBorderColour(uint8_t(v)); });
        // The setter takes both paging latches at once, so the current 0x1FFD value is handed back
        // to leave that one as it was.
        a("LAST7FFD", [] { return unsigned(Port7ffdLatch()); },
          [](unsigned v) { SetPagingLatches(uint8_t(v), Port1ffdLatch()); });
        // Each closure copies n. A reference to the loop variable would dangle once the loop is
        // over, while the table lives on.
        for (int n = 0; n < 16; n++)
            f["AY" + std::to_string(n)] = {nullptr, nullptr, nullptr, [n] { return unsigned(AyRegister(n)); },
                                           [n](unsigned v) { SetAyRegister(n, uint8_t(v)); }};
        f["LATCH"] = {nullptr, nullptr, nullptr, [] { return unsigned(AyRegisterLatch()); },
                      [](unsigned v) { SetAyRegisterLatch(int(v)); }};
        a("TRAPS", [] { return unsigned(Z80TrapPoints()); }, [](unsigned v) { SetZ80TrapPoints(int(v)); });
        a("TRDOS", [] { return unsigned(TrdosPaged()); }, [](unsigned v) { SetTrdosPaged(int(v)); });
        i("DIRECT", &tape_deck.direct_tape);
        return f;
    }();
    return fields;
}

// The byte at an address as the processor sees it, settable even under ROM.
uint8_t &MappedByte(uint16_t a) {
    // ram_at_c000 starts at the bank's first byte, so the address is reduced; ram_4000_bfff below
    // is indexed with the full address.
    if (a >= 0xC000) return memory_map.ram_at_c000[a - 0xC000];
    if (a >= 0x4000) return memory_map.ram_4000_bfff[a];
    // While TR-DOS is paged in, its ROM takes the place of whatever rom_at_0000 points to, so the
    // same address names a different byte before and after a TRDOS change.
    return TrdosPaged() ? RomBank(kRomTrdos)[a] : memory_map.rom_at_0000[a];
}

// RunCase compares register values as these strings, so that a failure prints them in the hex the
// tables are written in. There are no leading zeros: 5 gives 5 and 0x1234 gives 1234.
std::string Hex(unsigned v) {
    char b[16];
    snprintf(b, sizeof b, "%X", v);
    return b;
}

// A parsed state. Registers and memory are kept apart because RunCase applies the expected
// registers to the live machine but the expected memory only to its image. Both lists keep the
// order of the text, so a later item overrides an earlier one.
struct Assignments {
    std::vector<std::pair<std::string, unsigned>> regs;
    std::vector<std::pair<uint16_t, uint8_t>> mem;
};

// Splits the text at white space and turns each item into register or memory assignments without
// touching the machine. An empty text gives empty lists. A malformed item adds a test failure and
// parsing goes on, so a typing error in a table cannot pass unnoticed.
Assignments Parse(const std::string &text) {
    Assignments out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        // This form has a colon and no equals sign, so it has to be handled before the search for
        // '=' below, which would report it as malformed.
        if (item.rfind("F:", 0) == 0) {
            unsigned f = 0;
            for (char c : item.substr(2)) {
                // A letter's position is its bit number in F, from C in bit 0 to S in bit 7. F:SHV
                // gives 0x80 + 0x10 + 0x04 = 0x94.
                const char *letters = "CNV3H5ZS";
                const char *p = strchr(letters, c);
                // The dash adds no bit, so F:- means F = 0. That differs from leaving F out, which
                // means the flags are not set by this text.
                if (c != '-') {
                    EXPECT_TRUE(p) << "flag letter " << c;
                    if (p) f |= 1u << (p - letters);
                }
            }
            out.regs.push_back({"F", f});
            continue;
        }
        size_t eq = item.find('=');
        EXPECT_NE(eq, std::string::npos) << item;
        // EXPECT_NE does not leave the function. Without this, npos + 1 would wrap to 0 and the
        // whole item would be taken as both name and value.
        if (eq == std::string::npos) continue;
        std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name.front() == '(') {
            // strtoul starts after the opening bracket and stops at the closing one. The address
            // counts up for each byte of the list and is cut to 16 bits, so a list starting at
            // FFFF goes on at 0000.
            unsigned a = unsigned(strtoul(name.c_str() + 1, nullptr, 16));
            std::istringstream bytes(value);
            std::string byte;
            while (std::getline(bytes, byte, ',')) out.mem.push_back({uint16_t(a++), uint8_t(strtoul(byte.c_str(), nullptr, 16))});
        } else {
            // An unknown name is reported here but still stored; Apply then skips it, since
            // looking it up with at() would throw.
            EXPECT_TRUE(Fields().count(name)) << "unknown name " << name;
            out.regs.push_back({name, unsigned(strtoul(value.c_str(), nullptr, 16))});
        }
    }
    return out;
}

// Registers go first because TRDOS is among them and decides which ROM MappedByte writes to below
// 0x4000. Within the registers the text's order counts: a half named after its pair replaces that
// half.
void Apply(const Assignments &a) {
    for (auto &r : a.regs)
        if (Fields().count(r.first)) Fields().at(r.first).Set(r.second);
    for (auto &m : a.mem) MappedByte(m.first) = m.second;
}

// Defaults that differ register by register, so that a write to the wrong
// register shows.
const char *const kDefaults = "PC=8000 SP=F000 BC=0B0C DE=0D0E HL=4748 IX=1A1B IY=1C1D AF'=A1F1 BC'=B1C1 "
                              "DE'=D1E1 HL'=4141";

// Gives each test the same starting state, including the ports, AY and tape deck around the
// processor, so a result does not depend on which case ran before.
void Fresh() {
    // This comes first, and the lines after it lay the file's own starting values over the bare
    // machine.
    BareZ80();
    // With no paging port, an OUT in a case cannot change the memory map under the code being
    // tested.
    SetPagingActive(0);
    tape_deck.direct_tape = 0;
    tape_deck.pos = tape_deck.len = 0; // a playing tape would swallow AY writes
    tape_deck.paused = 0;
    SetKempston(0);
    SetBorderColour(0);
    SetAyRegisterLatch(0);
    for (int n = 0; n < 16; n++) SetAyRegister(n, 0);
    // The defaults go in last. A case's own before text is applied after them and overrides what
    // it names.
    Apply(Parse(kDefaults));
}

// One row of the tables. For example, the DAA row starts with A=15, places C6 27 27 at PC and
// makes two calls: ADD A,27 takes 7 T-states and leaves 3C, and DAA takes 4 and leaves 42, so
// tstates is 11.
struct Case {
    const char *what;
    // Applied over the defaults of Fresh. PC= also moves the place where the code goes, and an
    // empty text keeps the defaults as they are.
    const char *before;
    std::vector<uint8_t> code; // placed at PC
    const char *calls;         // one Z80Step call per character, its argument 0 or 1
    int tstates;               // of all the calls together
    const char *after;         // what changed; everything else must not, R only when named
};

// Works out the complete expected state before running anything: it applies the changes to the
// live machine, reads all fields back, then restores the start. After the calls it compares every
// field and all 64 KiB, so a stray write to a register or address the case does not name fails
// too. It uses only non-fatal checks, so one bad case does not hide the rest.
void RunCase(const Case &c) {
    SCOPED_TRACE(c.what);
    Fresh();
    Apply(Parse(c.before));
    // Runs after the before text, because PC and TRDOS from it decide where the bytes land. The
    // address wraps, so code may run across the top of memory. The code also overwrites any before
    // bytes at the same addresses.
    for (size_t i = 0; i < c.code.size(); i++) MappedByte(uint16_t(pz80.PC + i)) = c.code[i];

    // Expected: the state now with the changes applied (pairs and their
    // halves alias, so apply them to the live state and read it back).
    auto read_all = [] {
        // Returns values and not references, so a snapshot stays as it was when the machine
        // changes afterwards.
        std::map<std::string, unsigned> v;
        for (auto &f : Fields()) v[f.first] = f.second.Get();
        return v;
    };
    // Taken after the code is placed and before the expected changes, as this is the state the
    // processor must start from.
    std::map<std::string, unsigned> initial = read_all();
    Assignments after = Parse(c.after);
    bool check_r = false;
    // R moves with the instructions run, so only cases that name it are held to a value. R7 is a
    // field of its own and is checked in each case.
    for (auto &r : after.regs) check_r |= r.first == "R";
    // Memory is left out on purpose: the instruction would otherwise find its own result in place
    // before it ran. The expected bytes go into the image below.
    Apply(Assignments{after.regs, {}});
    // Reading back after the change fills in the aliases: a case that names only BC=1234 now also
    // expects B=12 and C=34.
    std::map<std::string, unsigned> expect = read_all();
    // Puts the starting state back. Pairs and halves are both written, but their values come from
    // one snapshot and agree, so the order of the map does not matter.
    for (auto &f : Fields()) f.second.Set(initial[f.first]);
    // Static to keep 64 KiB off the stack. The next line fills it completely, so nothing is left
    // from an earlier case.
    static uint8_t image[65536];
    for (int a = 0; a < 65536; a++) image[a] = ReadByte(uint16_t(a));
    // From here the image differs from memory just where the case expects a write.
    for (auto &m : after.mem) image[m.first] = m.second;

    int t = 0;
    // The character '1' requests an interrupt on that call and anything else does not. The calls
    // string also sets how many steps run: three zeros take LDIR through three rounds.
    for (const char *p = c.calls; *p; p++) t += Z80Step(*p == '1');

    EXPECT_EQ(t, c.tstates);
    for (auto &f : Fields()) {
        if (f.first == "R" && !check_r) continue;
        EXPECT_EQ(Hex(f.second.Get()), Hex(expect[f.first])) << f.first;
    }
    // The code bytes are in the image as well, so an instruction that damages its own code is
    // caught.
    for (int a = 0; a < 65536; a++) {
        if (ReadByte(uint16_t(a)) != image[a]) {
            // std::hex stays in force for the rest of the message, so the address and both bytes
            // are hexadecimal. The casts to int stop the bytes from printing as characters.
            ADD_FAILURE() << "memory at " << std::hex << a << ": " << int(ReadByte(uint16_t(a))) << ", expected "
                          << int(image[a]);
            // One address is enough to find the fault; a block instruction gone wrong could
            // otherwise report thousands.
            break;
        }
    }
}

// Unprefixed instructions (T-states, flags, registers, memory).
const Case kUnprefixed[] = {
    {"NOP", "", {0x00}, "0", 4, "PC=8001 R=01"},
    {"LD BC,nn", "", {0x01, 0x34, 0x12}, "0", 10, "BC=1234 PC=8003"},
    {"LD (BC),A", "A=5A BC=9000", {0x02}, "0", 7, "(9000)=5A PC=8001"},
    {"LD A,(DE)", "DE=9001 (9001)=77", {0x1A}, "0", 7, "A=77 PC=8001"},
    {"LD (nn),A", "A=99", {0x32, 0x34, 0x92}, "0", 13, "(9234)=99 PC=8003"},
    {"LD A,(nn)", "(9234)=66", {0x3A, 0x34, 0x92}, "0", 13, "A=66 PC=8003"},
    {"LD (nn),HL", "HL=BEEF", {0x22, 0x00, 0x90}, "0", 16, "(9000)=EF,BE PC=8003"},
    {"LD HL,(nn)", "(9000)=34,12", {0x2A, 0x00, 0x90}, "0", 16, "HL=1234 PC=8003"},
    {"INC BC wraps and changes no flag", "BC=FFFF F:SZHVNC", {0x03}, "0", 6, "BC=0000 PC=8001"},
    {"DEC SP wraps", "SP=0000", {0x3B}, "0", 6, "SP=FFFF PC=8001"},
    {"INC B from 7F", "B=7F F:C", {0x04}, "0", 4, "B=80 F:SHVC PC=8001"},
    {"INC A from FF keeps 5 and 3, clears N", "A=FF F:53N", {0x3C}, "0", 4, "A=00 F:Z5H3 PC=8001"},
    {"DEC C from 80", "C=80 F:-", {0x0D}, "0", 4, "C=7F F:HVN PC=8001"},
    {"DEC D to zero keeps C", "D=01 F:C", {0x15}, "0", 4, "D=00 F:ZNC PC=8001"},
    {"INC (HL)", "HL=9000 (9000)=0F", {0x34}, "0", 11, "(9000)=10 F:H PC=8001"},
    {"DEC (HL)", "HL=9000 (9000)=00", {0x35}, "0", 11, "(9000)=FF F:SHN PC=8001"},
    {"LD E,n", "", {0x1E, 0x99}, "0", 7, "E=99 PC=8002"},
    {"LD (HL),n", "HL=9000", {0x36, 0xAB}, "0", 10, "(9000)=AB PC=8002"},
    {"RLCA keeps S Z P/V", "A=81 F:SZVN", {0x07}, "0", 4, "A=03 F:SZVC PC=8001"},
    {"RRCA", "A=01 F:H", {0x0F}, "0", 4, "A=80 F:C PC=8001"},
    {"RLA carry out", "A=80", {0x17}, "0", 4, "A=00 F:C PC=8001"},
    {"RLA carry in", "A=01 F:C", {0x17}, "0", 4, "A=03 F:- PC=8001"},
    {"RRA", "A=01 F:C", {0x1F}, "0", 4, "A=80 F:C PC=8001"},
    {"EX AF,AF'", "AF=1234 AF'=5678", {0x08}, "0", 4, "AF=5678 AF'=1234 PC=8001"},
    {"ADD HL,DE half carry from bit 11", "HL=0FFF DE=0001 F:SZVN", {0x19}, "0", 11, "HL=1000 F:SZHV PC=8001"},
    {"ADD HL,DE carry, Z unchanged", "HL=8000 DE=8000", {0x19}, "0", 11, "HL=0000 F:C PC=8001"},
    {"ADD HL,SP", "HL=1000 SP=F000", {0x39}, "0", 11, "HL=0000 F:C PC=8001"},
    {"DJNZ taken", "B=02", {0x10, 0xFE}, "0", 13, "B=01 PC=8000"},
    {"DJNZ falls through", "B=01", {0x10, 0xFE}, "0", 8, "B=00 PC=8002"},
    {"DJNZ from B=0 counts 256", "B=00", {0x10, 0x10}, "0", 13, "B=FF PC=8012"},
    {"JR FE is a loop to itself", "", {0x18, 0xFE}, "000", 36, "PC=8000"},
    {"JR -128", "", {0x18, 0x80}, "0", 12, "PC=7F82"},
    {"JR NZ not taken", "F:Z", {0x20, 0x10}, "0", 7, "PC=8002"},
    {"JR C taken", "F:C", {0x38, 0x10}, "0", 12, "PC=8012"},
    {"JR across the top of memory", "PC=FFF0", {0x18, 0x20}, "0", 12, "PC=0012"},
    {"CPL", "A=5A", {0x2F}, "0", 4, "A=A5 F:HN PC=8001"},
    {"SCF", "F:SZHVN", {0x37}, "0", 4, "F:SZVC PC=8001"},
    {"SCF keeps 5 and 3", "F:53", {0x37}, "0", 4, "F:53C PC=8001"},
    {"CCF puts the old carry in H", "F:NC", {0x3F}, "0", 4, "F:H PC=8001"},
    {"CCF sets a clear carry", "F:H", {0x3F}, "0", 4, "F:C PC=8001"},
    {"LD D,B", "B=12", {0x50}, "0", 4, "D=12 PC=8001"},
    {"LD L,(HL)", "HL=9000 (9000)=21", {0x6E}, "0", 7, "L=21 PC=8001"},
    {"LD (HL),A", "HL=9000 A=3C", {0x77}, "0", 7, "(9000)=3C PC=8001"},
    {"ADD A,1 overflows into the sign", "A=7F", {0xC6, 0x01}, "0", 7, "A=80 F:SHV PC=8002"},
    {"SUB 1 from 0 borrows", "A=00", {0xD6, 0x01}, "0", 7, "A=FF F:SHNC PC=8002"},
    {"SUB B overflows", "A=80 B=01", {0x90}, "0", 4, "A=7F F:HVN PC=8001"},
    {"AND 0F of F0", "A=F0 F:53NC", {0xE6, 0x0F}, "0", 7, "A=00 F:Z5H3V PC=8002"},
    {"XOR A", "A=5A F:SHNC", {0xAF}, "0", 4, "A=00 F:ZV PC=8001"},
    {"OR sets P/V on even parity", "A=01 B=02", {0xB0}, "0", 4, "A=03 F:V PC=8001"},
    {"CP leaves A", "A=10", {0xFE, 0x20}, "0", 7, "F:SNC PC=8002"},
    {"CP (HL) equal", "A=42 HL=9000 (9000)=42", {0xBE}, "0", 7, "F:ZN PC=8001"},
    {"ADC with carry in wraps", "A=FF F:C", {0xCE, 0x00}, "0", 7, "A=00 F:ZHC PC=8002"},
    {"SBC with carry in borrows", "A=00 F:C", {0xDE, 0x00}, "0", 7, "A=FF F:SHNC PC=8002"},
    {"ADD A,(HL)", "A=08 HL=9000 (9000)=08", {0x86}, "0", 7, "A=10 F:H PC=8001"},
    {"DAA after 15+27", "A=15", {0xC6, 0x27, 0x27}, "00", 11, "A=42 F:HV PC=8003"},
    {"DAA after a carry", "A=00 F:C", {0x27}, "0", 4, "A=60 F:VC PC=8001"},
    {"DAA after subtraction, A=9A", "A=9A F:N", {0x27}, "0", 4, "A=34 F:NC PC=8001"},
    {"DAA after subtraction keeps H below 6", "A=15 F:HN", {0x27}, "0", 4, "A=0F F:HVN PC=8001"},
    {"DAA after subtraction clears H from 6", "A=1E F:HN", {0x27}, "0", 4, "A=18 F:VN PC=8001"},
    {"RET Z taken", "F:Z (F000)=34,12", {0xC8}, "0", 11, "PC=1234 SP=F002"},
    {"RET NZ not taken", "F:Z", {0xC0}, "0", 5, "PC=8001"},
    {"RET", "(F000)=34,12", {0xC9}, "0", 10, "PC=1234 SP=F002"},
    {"POP AF loads F whole", "(F000)=FF,12", {0xF1}, "0", 10, "AF=12FF SP=F002 PC=8001"},
    {"PUSH BC", "BC=1234", {0xC5}, "0", 11, "SP=EFFE (EFFE)=34,12 PC=8001"},
    {"PUSH across the top of memory", "BC=1234 SP=0001", {0xC5}, "0", 11, "SP=FFFF (FFFF)=34 (0000)=12 PC=8001"},
    {"JP PE taken", "F:V", {0xEA, 0x00, 0x90}, "0", 10, "PC=9000"},
    {"JP P not taken", "F:S", {0xF2, 0x00, 0x90}, "0", 10, "PC=8003"},
    {"JP nn", "", {0xC3, 0x00, 0x90}, "0", 10, "PC=9000"},
    {"CALL NZ with Z set", "F:Z", {0xC4, 0x00, 0x90}, "0", 10, "PC=8003"},
    {"CALL M taken", "F:S", {0xFC, 0x00, 0x90}, "0", 17, "PC=9000 SP=EFFE (EFFE)=03,80"},
    {"CALL nn", "", {0xCD, 0x00, 0x90}, "0", 17, "PC=9000 SP=EFFE (EFFE)=03,80"},
    {"RST 38", "", {0xFF}, "0", 11, "PC=0038 SP=EFFE (EFFE)=01,80"},
    {"RST 08", "", {0xCF}, "0", 11, "PC=0008 SP=EFFE (EFFE)=01,80"},
    {"OUT (n),A", "A=03", {0xD3, 0xFE}, "0", 11, "BORDER=3 PC=8002"},
    {"IN A,(n) changes no flag", "A=00 KEMPSTON=5A F:SZHVNC", {0xDB, 0x1F}, "0", 11, "A=5A PC=8002"},
    {"EXX", "BC=1111 DE=2222 HL=3333 BC'=4444 DE'=5555 HL'=6666", {0xD9}, "0", 4,
     "BC=4444 DE=5555 HL=6666 BC'=1111 DE'=2222 HL'=3333 PC=8001"},
    {"EX DE,HL", "DE=1111 HL=2222", {0xEB}, "0", 4, "DE=2222 HL=1111 PC=8001"},
    {"EX (SP),HL", "HL=1234 (F000)=78,56", {0xE3}, "0", 19, "HL=5678 (F000)=34,12 PC=8001"},
    {"JP (HL)", "HL=9000", {0xE9}, "0", 4, "PC=9000"},
    {"LD SP,HL", "HL=9000", {0xF9}, "0", 6, "SP=9000 PC=8001"},
    {"DI", "IFF=1", {0xF3}, "0", 4, "IFF=0 PC=8001"},
    {"EI", "", {0xFB}, "0", 4, "IFF=1 PC=8001"},
    {"HALT steps in place, counting R", "", {0x76}, "000", 12, "HALT=1 PC=8001 R=03"},
};

// CB, ED, DD, FD and the indexed bit operations.
const Case kPrefixed[] = {
    {"RLC B", "B=80", {0xCB, 0x00}, "0", 8, "B=01 F:C PC=8002 R=02"},
    {"RRC (HL)", "HL=9000 (9000)=01", {0xCB, 0x0E}, "0", 15, "(9000)=80 F:SC PC=8002"},
    {"RL C", "C=80 F:C", {0xCB, 0x11}, "0", 8, "C=01 F:C PC=8002"},
    {"RR D to zero", "D=01", {0xCB, 0x1A}, "0", 8, "D=00 F:ZVC PC=8002"},
    {"SLA E", "E=C0", {0xCB, 0x23}, "0", 8, "E=80 F:SC PC=8002"},
    {"SRA H keeps the sign", "H=81", {0xCB, 0x2C}, "0", 8, "H=C0 F:SVC PC=8002"},
    {"SLL L shifts a 1 in", "L=80", {0xCB, 0x35}, "0", 8, "L=01 F:C PC=8002"},
    {"SLL (HL)", "HL=9000 (9000)=41", {0xCB, 0x36}, "0", 15, "(9000)=83 F:S PC=8002"},
    {"SRL A", "A=01 F:SHN", {0xCB, 0x3F}, "0", 8, "A=00 F:ZVC PC=8002"},
    {"BIT 7,A set", "A=80 F:C", {0xCB, 0x7F}, "0", 8, "F:SHC PC=8002"},
    {"BIT 3,(HL) takes S from bit 7", "HL=9000 (9000)=80 F:NC", {0xCB, 0x5E}, "0", 12, "F:SZHVC PC=8002"},
    {"BIT 0,B set keeps 5 and 3", "B=01 F:53", {0xCB, 0x40}, "0", 8, "F:5H3 PC=8002"},
    {"RES 7,(HL) changes no flag", "HL=9000 (9000)=FF F:SZHVNC", {0xCB, 0xBE}, "0", 15, "(9000)=7F PC=8002"},
    {"SET 0,A", "A=00", {0xCB, 0xC7}, "0", 8, "A=01 PC=8002"},

    {"IN B,(C)", "BC=001F KEMPSTON=80 F:C", {0xED, 0x40}, "0", 12, "B=80 F:SC PC=8002 R=02"},
    {"IN A,(C) parity", "BC=001F KEMPSTON=03 F:HN", {0xED, 0x78}, "0", 12, "A=03 F:V PC=8002"},
    // IN F,(C) sets S, Z and P/V from the byte as IN r,(C) does, resets H
    // and N, keeps C (and 5 and 3), and stores the byte nowhere.
    {"IN F,(C) of 00", "BC=001F KEMPSTON=00 F:SHNC", {0xED, 0x70}, "0", 12, "F:ZVC PC=8002"},
    {"IN F,(C) of 80", "BC=001F KEMPSTON=80 F:ZHVN", {0xED, 0x70}, "0", 12, "F:S PC=8002"},
    {"IN F,(C) of BF", "BC=001F KEMPSTON=BF F:C", {0xED, 0x70}, "0", 12, "F:SC PC=8002"},
    {"IN F,(C) of FF", "BC=001F KEMPSTON=FF F:Z", {0xED, 0x70}, "0", 12, "F:SV PC=8002"},
    {"IN F,(C) of 01", "BC=001F KEMPSTON=01 F:ZVC", {0xED, 0x70}, "0", 12, "F:C PC=8002"},
    {"IN F,(C) of 01, no carry", "BC=001F KEMPSTON=01 F:SZ", {0xED, 0x70}, "0", 12, "F:- PC=8002"},
    {"IN F,(C) keeps 5 and 3, not the byte's", "BC=001F KEMPSTON=28 F:5H3N", {0xED, 0x70}, "0", 12,
     "F:53V PC=8002"},
    {"OUT (C),A", "BC=00FE A=05", {0xED, 0x79}, "0", 12, "BORDER=5 PC=8002"},
    {"OUT (C),0", "BC=00FE BORDER=7", {0xED, 0x71}, "0", 12, "BORDER=0 PC=8002"},
    {"SBC HL,DE", "HL=8000 DE=0001 F:C", {0xED, 0x52}, "0", 15, "HL=7FFE F:HVN PC=8002"},
    {"SBC HL,HL with carry", "HL=1234 F:C", {0xED, 0x62}, "0", 15, "HL=FFFF F:SHNC PC=8002"},
    {"ADC HL,BC overflows", "HL=7FFF BC=0000 F:C", {0xED, 0x4A}, "0", 15, "HL=8000 F:SHV PC=8002"},
    {"ADC HL,SP to zero", "HL=FFFF SP=0001", {0xED, 0x7A}, "0", 15, "HL=0000 F:ZHC PC=8002"},
    {"LD (nn),DE", "DE=BEEF", {0xED, 0x53, 0x00, 0x90}, "0", 20, "(9000)=EF,BE PC=8004"},
    {"LD SP,(nn)", "(9000)=34,12", {0xED, 0x7B, 0x00, 0x90}, "0", 20, "SP=1234 PC=8004"},
    {"NEG of 80", "A=80", {0xED, 0x44}, "0", 8, "A=80 F:SVNC PC=8002"},
    {"NEG of 01", "A=01", {0xED, 0x44}, "0", 8, "A=FF F:SHNC PC=8002"},
    {"NEG of 00", "A=00 F:C", {0xED, 0x44}, "0", 8, "F:ZN PC=8002"},
    {"ED 4C is NEG", "A=01", {0xED, 0x4C}, "0", 8, "A=FF F:SHNC PC=8002"},
    {"RETN keeps IFF", "IFF=1 (F000)=00,90", {0xED, 0x45}, "0", 14, "PC=9000 SP=F002"},
    {"RETI keeps IFF", "IFF=0 (F000)=00,90", {0xED, 0x4D}, "0", 14, "PC=9000 SP=F002"},
    {"IM 0", "IM=2", {0xED, 0x46}, "0", 8, "IM=0 PC=8002"},
    {"IM 1", "", {0xED, 0x56}, "0", 8, "IM=1 PC=8002"},
    {"IM 2", "", {0xED, 0x5E}, "0", 8, "IM=2 PC=8002"},
    {"ED 7E is IM 2", "", {0xED, 0x7E}, "0", 8, "IM=2 PC=8002"},
    {"ED 6E is IM 0", "IM=1", {0xED, 0x6E}, "0", 8, "IM=0 PC=8002"},
    {"ED 76 is IM 1", "IM=2", {0xED, 0x76}, "0", 8, "IM=1 PC=8002 R=02"},
    {"ED 77 does nothing", "F:SZHVNC", {0xED, 0x77}, "0", 8, "PC=8002 R=02"},
    {"ED 00 does nothing", "", {0xED, 0x00}, "0", 8, "PC=8002 R=02"},
    {"ED FF does nothing", "F:SZ5H3VNC", {0xED, 0xFF}, "0", 8, "PC=8002 R=02"},
    {"LD I,A", "A=3B", {0xED, 0x47}, "0", 9, "I=3B PC=8002"},
    {"LD R,A sets R and R7", "A=80", {0xED, 0x4F}, "0", 9, "R=80 R7=80 PC=8002"},
    {"LD A,I", "I=80 IFF=1 F:C", {0xED, 0x57}, "0", 9, "A=80 F:SVC PC=8002"},
    {"LD A,I of zero", "I=00 F:HN", {0xED, 0x57}, "0", 9, "F:Z PC=8002"},
    {"LD A,R takes bit 7 from R7", "R=7E R7=00", {0xED, 0x5F}, "0", 9, "A=00 F:Z R=80 PC=8002"},
    {"RRD", "A=84 HL=9000 (9000)=20", {0xED, 0x67}, "0", 18, "A=80 (9000)=42 F:S PC=8002"},
    {"RLD", "A=7A HL=9000 (9000)=31 F:C", {0xED, 0x6F}, "0", 18, "A=73 (9000)=1A F:C PC=8002"},
    {"LDI", "HL=9000 DE=A000 BC=0002 (9000)=55 F:SZHNC", {0xED, 0xA0}, "0", 16,
     "(A000)=55 HL=9001 DE=A001 BC=0001 F:SZVC PC=8002"},
    {"LDD to BC=0", "HL=9000 DE=A000 BC=0001 (9000)=55 F:V", {0xED, 0xA8}, "0", 16,
     "(A000)=55 HL=8FFF DE=9FFF BC=0000 F:- PC=8002"},
    {"LDIR with BC=1 is one step", "HL=9000 DE=A000 BC=0001 (9000)=77 F:V", {0xED, 0xB0}, "0", 16,
     "(A000)=77 HL=9001 DE=A001 BC=0000 F:- PC=8002"},
    {"LDIR repeating stays on its ED", "HL=9000 DE=A000 BC=0003 (9000)=01,02,03", {0xED, 0xB0}, "0", 21,
     "(A000)=01 HL=9001 DE=A001 BC=0002 F:V PC=8000"},
    {"LDIR of three", "HL=9000 DE=A000 BC=0003 (9000)=01,02,03", {0xED, 0xB0}, "000", 58,
     "(A000)=01,02,03 HL=9003 DE=A003 BC=0000 F:- PC=8002 R=06"},
    {"LDDR of two", "HL=9001 DE=A001 BC=0002 (9000)=01,02", {0xED, 0xB8}, "00", 37,
     "(A000)=01,02 HL=8FFF DE=9FFF BC=0000 PC=8002"},
    {"CPI last byte equal", "A=10 HL=9000 BC=0001 (9000)=10 F:C", {0xED, 0xA1}, "0", 16,
     "HL=9001 BC=0000 F:ZNC PC=8002"},
    {"CPD", "A=10 HL=9000 BC=0005 (9000)=11", {0xED, 0xA9}, "0", 16, "HL=8FFF BC=0004 F:SHVN PC=8002"},
    {"CPIR finds A at the third byte", "A=33 HL=9000 BC=0010 (9000)=11,22,33 F:C", {0xED, 0xB1}, "000", 58,
     "HL=9003 BC=000D F:ZVNC PC=8002"},
    {"CPDR runs out", "A=FF HL=9002 BC=0002 (9001)=00,00", {0xED, 0xB9}, "00", 37, "HL=9000 BC=0000 F:SN PC=8002"},
    {"INI keeps S H P/V C", "BC=021F HL=9000 KEMPSTON=A5 F:SHVC", {0xED, 0xA2}, "0", 16,
     "(9000)=A5 BC=011F HL=9001 F:SHVNC PC=8002"},
    // Port xxFD reads the idle bus with A15 set and the last 0x7FFD byte without.
    {"INI reads the port with B before it counts", "BC=80FD HL=9000 IDLEBUS=5A LAST7FFD=A5", {0xED, 0xA2}, "0", 16,
     "(9000)=5A BC=7FFD HL=9001 F:N PC=8002"},
    {"IND", "BC=011F HL=9000 KEMPSTON=3C", {0xED, 0xAA}, "0", 16, "(9000)=3C BC=001F HL=8FFF F:ZN PC=8002"},
    {"INIR of three", "BC=031F HL=9000 KEMPSTON=77 F:C", {0xED, 0xB2}, "000", 58,
     "(9000)=77,77,77 BC=001F HL=9003 F:ZNC PC=8002"},
    {"INIR repeating stays on its ED", "BC=031F HL=9000 KEMPSTON=77", {0xED, 0xB2}, "0", 21,
     "(9000)=77 BC=021F HL=9001 F:N PC=8000"},
    {"INDR of two", "BC=021F HL=9001 KEMPSTON=66", {0xED, 0xBA}, "00", 37,
     "(9000)=66,66 BC=001F HL=8FFF F:ZN PC=8002"},
    {"OUTI addresses the port with the new B", "BC=C0FD HL=9000 (9000)=3C LATCH=5 F:SHVC", {0xED, 0xA3}, "0", 16,
     "AY5=3C BC=BFFD HL=9001 F:SHVNC PC=8002"},
    {"OUTD", "BC=01FE HL=9000 (9000)=06", {0xED, 0xAB}, "0", 16, "BORDER=6 BC=00FE HL=8FFF F:ZN PC=8002"},
    {"OTIR of three", "BC=03FE HL=9000 (9000)=01,02,03", {0xED, 0xB3}, "000", 58,
     "BORDER=3 BC=00FE HL=9003 F:ZN PC=8002"},
    {"OTIR repeating stays on its ED", "BC=03FE HL=9000 (9000)=01,02,03", {0xED, 0xB3}, "0", 21,
     "BORDER=1 BC=02FE HL=9001 F:N PC=8000"},
    {"OTDR of three", "BC=03FE HL=9002 (9000)=01,02,03", {0xED, 0xBB}, "000", 58,
     "BORDER=1 BC=00FE HL=8FFF F:ZN PC=8002"},

    {"DD 00 is a prefix and a NOP", "", {0xDD, 0x00}, "0", 8, "PC=8002 R=03"},
    {"DD DD 21 loads IX", "", {0xDD, 0xDD, 0x21, 0x34, 0x12}, "0", 18, "IX=1234 PC=8005 R=04"},
    {"the last index prefix counts", "", {0xDD, 0xFD, 0x21, 0x34, 0x12}, "0", 18, "IY=1234 PC=8005"},
    {"DD EB exchanges DE and HL", "DE=1111 HL=2222", {0xDD, 0xEB}, "0", 8, "DE=2222 HL=1111 PC=8002"},
    {"LD IX,nn", "", {0xDD, 0x21, 0x34, 0x12}, "0", 14, "IX=1234 PC=8004 R=02"},
    {"ADD IX,BC", "IX=0FFF BC=0001", {0xDD, 0x09}, "0", 15, "IX=1000 F:H PC=8002"},
    {"ADD IX,IX", "IX=8000", {0xDD, 0x29}, "0", 15, "IX=0000 F:C PC=8002"},
    {"ADD IY,SP", "IY=0001 SP=FFFF", {0xFD, 0x39}, "0", 15, "IY=0000 F:HC PC=8002"},
    {"LD (nn),IX", "IX=BEEF", {0xDD, 0x22, 0x00, 0x90}, "0", 20, "(9000)=EF,BE PC=8004"},
    {"LD IY,(nn)", "(9000)=34,12", {0xFD, 0x2A, 0x00, 0x90}, "0", 20, "IY=1234 PC=8004"},
    {"INC IX", "IX=FFFF", {0xDD, 0x23}, "0", 10, "IX=0000 PC=8002"},
    {"DEC IY", "IY=0000", {0xFD, 0x2B}, "0", 10, "IY=FFFF PC=8002"},
    {"INC IXH", "IX=7F00", {0xDD, 0x24}, "0", 8, "IX=8000 F:SHV PC=8002"},
    {"DEC IYL", "IY=0001", {0xFD, 0x2D}, "0", 8, "IY=0000 F:ZN PC=8002"},
    {"LD IXH,n", "", {0xDD, 0x26, 0x55}, "0", 11, "IXH=55 PC=8003"},
    {"LD IYL,n", "", {0xFD, 0x2E, 0x55}, "0", 11, "IYL=55 PC=8003"},
    {"INC (IX-1)", "IX=9000 (8FFF)=FF", {0xDD, 0x34, 0xFF}, "0", 23, "(8FFF)=00 F:ZH PC=8003"},
    {"DEC (IY+7F)", "IY=9000 (907F)=01", {0xFD, 0x35, 0x7F}, "0", 23, "(907F)=00 F:ZN PC=8003"},
    {"LD (IX+d),n: d before n", "IX=9000", {0xDD, 0x36, 0x05, 0xAA}, "0", 19, "(9005)=AA PC=8004"},
    {"LD B,IXH", "IX=12AB", {0xDD, 0x44}, "0", 8, "B=12 PC=8002"},
    {"LD A,IYL", "IY=12AB", {0xFD, 0x7D}, "0", 8, "A=AB PC=8002"},
    {"DD 65 copies IXL into IXH", "IX=12AB", {0xDD, 0x65}, "0", 8, "IX=ABAB PC=8002"},
    {"DD 6C copies IXH into IXL", "IX=12AB HL=3456", {0xDD, 0x6C}, "0", 8, "IX=1212 PC=8002"},
    {"LD IYH,A", "A=77", {0xFD, 0x67}, "0", 8, "IYH=77 PC=8002"},
    {"DD 66 loads the real H", "IX=9000 (9002)=5A HL=1111", {0xDD, 0x66, 0x02}, "0", 19, "HL=5A11 PC=8003"},
    {"DD 74 stores the real H", "IX=9000 HL=5A11", {0xDD, 0x74, 0x02}, "0", 19, "(9002)=5A PC=8003"},
    {"LD A,(IY+5) wraps", "IY=FFFF (0004)=12", {0xFD, 0x7E, 0x05}, "0", 19, "A=12 PC=8003"},
    {"ADD A,IXL", "A=01 IX=00FF", {0xDD, 0x85}, "0", 8, "A=00 F:ZHC PC=8002"},
    {"CP IYH", "A=10 IY=2000", {0xFD, 0xBC}, "0", 8, "F:SNC PC=8002"},
    {"SUB (IY-2)", "A=10 IY=9002 (9000)=01", {0xFD, 0x96, 0xFE}, "0", 19, "A=0F F:HN PC=8003"},
    {"POP IX", "(F000)=34,12", {0xDD, 0xE1}, "0", 14, "IX=1234 SP=F002 PC=8002"},
    {"PUSH IY", "IY=1234", {0xFD, 0xE5}, "0", 15, "SP=EFFE (EFFE)=34,12 PC=8002"},
    {"EX (SP),IX", "IX=1234 (F000)=78,56", {0xDD, 0xE3}, "0", 23, "IX=5678 (F000)=34,12 PC=8002"},
    {"JP (IY)", "IY=9000", {0xFD, 0xE9}, "0", 8, "PC=9000"},
    {"LD SP,IX", "IX=9000", {0xDD, 0xF9}, "0", 10, "SP=9000 PC=8002"},

    {"RLC (IX+d)", "IX=9000 (9005)=80", {0xDD, 0xCB, 0x05, 0x06}, "0", 23, "(9005)=01 F:C PC=8004 R=02"},
    {"SRL (IY-1)", "IY=9000 (8FFF)=01", {0xFD, 0xCB, 0xFF, 0x3E}, "0", 23, "(8FFF)=00 F:ZVC PC=8004"},
    {"RRC (IX+d) copied into A", "IX=9000 (9005)=01", {0xDD, 0xCB, 0x05, 0x0F}, "0", 23,
     "(9005)=80 A=80 F:SC PC=8004"},
    {"RLC (IX+d) copied into B", "IX=9000 (9005)=80", {0xDD, 0xCB, 0x05, 0x00}, "0", 23,
     "(9005)=01 B=01 F:C PC=8004"},
    {"RLC (IY+d) copied into B", "IY=9000 (9005)=80", {0xFD, 0xCB, 0x05, 0x00}, "0", 23,
     "(9005)=01 B=01 F:C PC=8004"},
    {"RL (IY+d) copied into the real L", "IY=9000 (9005)=80 F:C", {0xFD, 0xCB, 0x05, 0x15}, "0", 23,
     "(9005)=01 L=01 F:C PC=8004"},
    {"SLL (IX+d)", "IX=9000 (9005)=80", {0xDD, 0xCB, 0x05, 0x36}, "0", 23, "(9005)=01 F:C PC=8004"},
    {"SLL (IX+d) copied into A", "IX=9000 (9005)=40", {0xDD, 0xCB, 0x05, 0x37}, "0", 23,
     "(9005)=81 A=81 F:SV PC=8004"},
    {"RES 0,(IX+d) copied into H", "IX=9000 (9001)=FF HL=0000", {0xDD, 0xCB, 0x01, 0x84}, "0", 23,
     "(9001)=FE H=FE PC=8004"},
    {"SET 7,(IY+d) copied into L", "IY=9000 (9001)=00 F:ZN", {0xFD, 0xCB, 0x01, 0xFD}, "0", 23,
     "(9001)=80 L=80 PC=8004"},
    {"RES 3,(IX+d)", "IX=9000 (9001)=FF", {0xDD, 0xCB, 0x01, 0x9E}, "0", 23, "(9001)=F7 PC=8004"},
    {"BIT 0,(IX+d)", "IX=9000 (9001)=01 F:C", {0xDD, 0xCB, 0x01, 0x46}, "0", 20, "F:HC PC=8004"},
    {"DD CB d 41 is BIT 0 and writes no register", "IX=9000 (9001)=FE", {0xDD, 0xCB, 0x01, 0x41}, "0", 20,
     "F:SZHV PC=8004"},
    {"BIT 6,(IY+d) as 75 takes S from bit 7", "IY=9000 (9001)=80", {0xFD, 0xCB, 0x01, 0x75}, "0", 20,
     "F:SZHV PC=8004"},
};

// Interrupts: each character of calls is the argument of one Z80Step call.
const Case kInterrupts[] = {
    {"IM 0 runs RST 38", "IM=0 IFF=1", {0x00}, "1", 12, "PC=0038 SP=EFFE (EFFE)=00,80 IFF=0 R=01"},
    {"IM 1", "IM=1 IFF=1", {0x00}, "1", 13, "PC=0038 SP=EFFE (EFFE)=00,80 IFF=0"},
    {"IM 2 through 3BFF", "IM=2 IFF=1 I=3B (3BFF)=34,12", {0x00}, "1", 19, "PC=1234 SP=EFFE (EFFE)=00,80 IFF=0"},
    {"IM 2 vector across the top of memory", "IM=2 IFF=1 I=FF (FFFF)=34 (0000)=12", {0x00}, "1", 19,
     "PC=1234 SP=EFFE (EFFE)=00,80 IFF=0"},
    {"a request while disabled runs the instruction", "IM=1 IFF=0", {0x00}, "1", 4, "PC=8001"},
    {"HALT stays halted while disabled", "IM=1 IFF=0", {0x76}, "0111", 16, "HALT=1 PC=8001 R=04"},
    {"an interrupt ends HALT past it", "IM=1 IFF=1", {0x76}, "01", 17,
     "HALT=0 PC=0038 SP=EFFE (EFFE)=01,80 IFF=0 R=02"},
    {"EI takes the very next request", "IM=1 IFF=0", {0xFB, 0x00}, "01", 17, "PC=0038 SP=EFFE (EFFE)=01,80"},
    {"DI refuses the next request", "IM=1 IFF=1", {0xF3, 0x00}, "01", 8, "IFF=0 PC=8002"},
    {"a halted step keeps TR-DOS", "TRAPS=1 TRDOS=1 HALT=1", {0x00}, "0", 4, "HALT=1"},
    {"an accepted interrupt keeps TR-DOS", "TRAPS=1 TRDOS=1 IM=1 IFF=1", {0x00}, "1", 13,
     "PC=0038 SP=EFFE (EFFE)=00,80 IFF=0"},
    {"the next fetch above 3FFF pages TR-DOS out", "TRAPS=1 TRDOS=1", {0x00}, "0", 4, "TRDOS=0 PC=8001"},
    {"without trap points TR-DOS stays", "TRAPS=0 TRDOS=1", {0x00}, "0", 4, "PC=8001"},
};

// The ROM entry points with an empty tape: the load routine runs, the save
// routine returns at once (it would append its bytes to the tape as a block,
// so the load cases come first).
const Case kTrapPoints[] = {
    {"with no block the load routine runs", "TRAPS=1 PC=0556", {0x3C}, "0", 4, "A=01 PC=0557"},
    {"while recording directly the load routine runs", "TRAPS=1 DIRECT=1 PC=0556", {0x3C}, "0", 4,
     "A=01 PC=0557"},
    {"with TR-DOS paged the save routine runs", "TRAPS=1 TRDOS=1 PC=04C2", {0x3C}, "0", 4, "A=01 PC=04C3"},
    {"without trap points the save routine runs", "TRAPS=0 PC=04C2", {0x3C}, "0", 4, "A=01 PC=04C3"},
    {"the save routine returns at once", "TRAPS=1 PC=04C2 (F000)=00,90", {0x3C}, "0", 4, "PC=9000 SP=F002"},
    {"an ignored prefix before it still meets it", "TRAPS=1 PC=04C1 (F000)=00,90", {0xDD, 0x3C}, "0", 8,
     "PC=9000 SP=F002"},
};

// Each case starts from Fresh, so rows can be added or reordered freely.
TEST(Z80, Unprefixed) {
    for (const Case &c : kUnprefixed) RunCase(c);
}

// Repeating block instructions are tested one round per call. LDIR of three bytes takes 21 + 21 +
// 16 = 58 T-states, because only the last round does not go back to its ED byte, and R grows by 2
// a round to 6.
TEST(Z80, Prefixed) {
    for (const Case &c : kPrefixed) RunCase(c);
}

// The totals add up over the calls. For an interrupt that ends a HALT, the HALT takes 4 T-states
// and the IM 1 acceptance 13, which gives 17, and the address pushed is 8001, past the HALT.
TEST(Z80, Interrupts) {
    for (const Case &c : kInterrupts) RunCase(c);
}

// A trapped save costs one call of 4 T-states and takes its return address from the stack: with
// 00,90 at F000, PC becomes 9000 and SP becomes F002. With an ignored DD just before the entry
// point the same call takes 8.
TEST(Z80, TrapPoints) {
    for (const Case &c : kTrapPoints) RunCase(c);
}

// The IM 2 vector has to be read from the memory the processor sees at that moment. The two
// candidates hold different targets, so PC after the interrupt shows which one was read.
TEST(Z80, InterruptThroughTheTrdosRom) {
    Fresh();
    // With trap points on, a fetch at 0x8000 would page TR-DOS out. Accepting the interrupt
    // fetches nothing there, so its ROM must still be in place for the vector.
    SetZ80TrapPoints(1);
    SetTrdosPaged(1);
    pz80.IM = 2, pz80.IFF1 = 1, pz80.I = 0x3B;
    // I = 0x3B puts the vector at 0x3BFF, so its two bytes lie in 0x3BFF and 0x3C00. Here they
    // give 0x1111, and in the TR-DOS ROM 0x1234.
    RamBank(0)[0x3BFF] = 0x11, RamBank(0)[0x3C00] = 0x11;
    RomBank(kRomTrdos)[0x3BFF] = 0x34, RomBank(kRomTrdos)[0x3C00] = 0x12;
    EXPECT_EQ(Z80Step(1), 19);
    EXPECT_EQ(pz80.PC, 0x1234);
    SetTrdosPaged(0);
    // Accepting the first interrupt cleared IFF1. Without setting it again the second request
    // would be refused and the step would run an instruction.
    pz80.IFF1 = 1;
    Z80Step(1);
    EXPECT_EQ(pz80.PC, 0x1111);
}

// SP = 0001 splits the push: the high byte 12 is aimed at 0000, in ROM, and the low byte 34 at
// FFFF, in RAM. Only the second may arrive, while time and SP are the same as for any push.
TEST(Z80, PushIntoRomIsLost) {
    Fresh();
    // Fresh leaves writable memory at 0x0000, as the table's push across the top of memory shows,
    // so a ROM has to be mapped for this test.
    SetRomAt0000(RomBank(kRom0));
    // A value other than 0x12, the byte the push aims here, so a write that got through would
    // show.
    RomBank(kRom0)[0] = 0x99;
    pz80.BC.w = 0x1234, pz80.SP = 0x0001;
    memory_map.ram_4000_bfff[0x8000] = 0xC5;
    EXPECT_EQ(Z80Step(0), 11);
    // Offset 0x3FFF of the bank at 0xC000 is address 0xFFFF.
    EXPECT_EQ(memory_map.ram_at_c000[0x3FFF], 0x34);
    EXPECT_EQ(ReadByte(0x0000), 0x99);
    // The lost byte still counts: 0x0001 - 2 wraps to 0xFFFF.
    EXPECT_EQ(pz80.SP, 0xFFFF);
}

// R counts every call and every prefix byte as a whole byte; LD A,R shows
// bit 7 as LD R,A left it.
TEST(Z80, RefreshAfterLdRA) {
    Fresh();
    std::vector<uint8_t> code = {0x3E, 0x80, 0xED, 0x4F}; // LD A,0x80; LD R,A
    // The INC A instructions move A away from 0x80 to 0xE4, so the final check cannot pass on a
    // value left in A by the first load.
    for (int i = 0; i < 200; i++) code.push_back(i % 2 ? 0x00 : 0x3C); // NOP and INC A
    code.push_back(0xED), code.push_back(0x5F);                          // LD A,R
    memcpy(memory_map.ram_4000_bfff + 0x8000, code.data(), code.size());
    // Two steps for the loads, 200 for the fillers and one for LD A,R make 203.
    for (size_t i = 0; i < 203; i++) Z80Step(0);
    // 200 one-byte instructions and the two of LD A,R after R = 0x80.
    EXPECT_EQ(pz80.AF.b.h, 0x80 | ((0x80 + 200 + 2) & 0x7F));
    EXPECT_EQ(pz80.R7 & 0x80, 0x80);
    // Each byte of the program was used exactly once, so no step ran a prefix as an instruction of
    // its own or skipped a byte.
    EXPECT_EQ(pz80.PC, 0x8000 + code.size());
}

// BC is decremented before it is tested, so 0 becomes FFFF and the copy runs for 65536 bytes
// instead of none.
TEST(Z80, LdirWithBcZeroCopies64K) {
    Fresh();
    for (int a = 0; a < 0x4000; a++) memory_map.ram_at_c000[a] = uint8_t(a * 7);
    const uint8_t ldir[] = {0xED, 0xB0};
    memcpy(memory_map.ram_4000_bfff + 0x8000, ldir, 2);
    // Source and destination are equal, so each byte is copied onto itself. The copy passes over
    // the whole memory, including the LDIR at 0x8000, and any other destination could overwrite
    // the code while it runs.
    pz80.HL.w = 0xC000, pz80.DE.w = 0xC000, pz80.BC.w = 0;
    long calls = 0, t = 0;
    // PC stays on the ED byte while LDIR repeats, so leaving 0x8000 marks its end. The limit on
    // calls, a little above the 65536 expected, stops the test if it never ends.
    while (pz80.PC == 0x8000 && calls < 70000) {
        t += Z80Step(0);
        calls++;
    }
    EXPECT_EQ(calls, 65536);
    // All rounds but the last repeat at 21 T-states and the last takes 16: 1376235 + 16 = 1376251.
    EXPECT_EQ(t, 65535L * 21 + 16);
    EXPECT_EQ(pz80.BC.w, 0);
    // After 65536 steps the 16-bit address is back where it began.
    EXPECT_EQ(pz80.HL.w, 0xC000);
    // P/V reports whether BC is still non-zero, so it is clear once the copy is done.
    EXPECT_EQ(pz80.AF.b.l & FLAG_PV, 0);
    // A sample spread over the bank at 0xC000, which should still hold the pattern written before
    // the copy.
    for (int a = 0; a < 0x4000; a += 1021) EXPECT_EQ(memory_map.ram_at_c000[a], uint8_t(a * 7));
}

// A memory full of index prefixes: every call ends, 4 T-states and 2 R a
// prefix, and the run moves on.
TEST(Z80, EndlessPrefixesNeverHoldTheLoop) {
    for (uint8_t prefix : {0xDD, 0xFD}) {
        Fresh();
        // This fill and the two below cover all 64 KiB, so there is no other opcode anywhere that
        // could end a run of prefixes.
        memset(RamBank(0), prefix, kBankSize);
        memset(memory_map.ram_4000_bfff + 0x4000, prefix, 0x8000);
        memset(memory_map.ram_at_c000, prefix, 0x4000);
        long t = 0, bytes = 0;
        int calls = 0;
        // Three laps of memory make sure that runs cross from FFFF to 0000. The second limit ends
        // the loop if the calls move too slowly.
        while (bytes < 3 * 65536L && calls < 1000000) {
            uint16_t pc = pz80.PC;
            uint8_t r = pz80.R;
            int n = Z80Step(0);
            // The 16-bit difference keeps a wrap positive: from FFF0 to 0010 is 0x20 bytes. It
            // holds as long as one call moves less than a full lap, which would read as 0.
            int moved = uint16_t(pz80.PC - pc);
            // Fatal, because with no progress bytes would stop growing and the loop would report
            // the same failure up to a million times.
            ASSERT_GT(moved, 0);
            EXPECT_EQ(n, 4 * moved);
            // R is a byte, so the expected growth is cut to a byte too: 200 prefixes add 400, seen
            // as 144.
            EXPECT_EQ(uint8_t(pz80.R - r), uint8_t(2 * moved));
            t += n;
            bytes += moved;
            calls++;
        }
        EXPECT_GE(bytes, 3 * 65536L);
        // The total restates the rate of 4 T-states a prefix over the whole run, whatever length
        // the single calls had.
        EXPECT_EQ(t, 4 * bytes);
    }
}

// The one fatal path left: an interrupt mode no instruction can set.
void InterruptInMode3() {
    dup2(2, 1); // the message goes to standard output; let the death test see it
    Fresh();
    pz80.IM = 3;
    // Interrupts must be enabled: a refused request runs the next instruction and the mode is not
    // looked at.
    pz80.IFF1 = 1;
    Z80Step(1);
}

// EXPECT_EXIT runs the function in a child process, so neither the exit nor the redirected output
// reaches the other tests. Both the exit code and the message on standard error have to match.
TEST(Z80, UnknownInterruptModeIsFatal) {
    EXPECT_EXIT(InterruptInMode3(), testing::ExitedWithCode(255), "Unknown interrupts type 3\\.");
}

TEST(Z80, GroupEntryPoints) {
    // Called with PC past the prefix and R already counted for it.
    Fresh();
    // Two separate programs: the NOP at 0x8000 follows an imagined DD prefix, and the CB at 0x8001
    // is the prefix of the 00 at 0x8002.
    const uint8_t code[] = {0x00, 0xCB, 0x00};
    memcpy(memory_map.ram_4000_bfff + 0x8000, code, sizeof code);
    EXPECT_EQ(DD(), 8); // no indexed form: the NOP runs as an instruction of its own
    EXPECT_EQ(pz80.PC, 0x8001);
    // Only the NOP is counted here, since the caller has already counted the prefix. The 8
    // T-states, on the other hand, include the prefix's 4.
    EXPECT_EQ(pz80.R, 1);
    // PC is set past the CB byte, as the entry point expects. Opcode 00 in that group is RLC B,
    // which turns 0x80 into 0x01.
    pz80.PC = 0x8002, pz80.BC.b.h = 0x80;
    EXPECT_EQ(CB(), 8);
    EXPECT_EQ(pz80.BC.b.h, 0x01);
}

TEST(Z80, StackHelpersAndParity) {
    Fresh();
    pz80.SP = 0x9000;
    // The high byte goes to the higher address, so the word lies in memory low byte first.
    push(0x1234);
    EXPECT_EQ(pz80.SP, 0x8FFE);
    EXPECT_EQ(memory_map.ram_4000_bfff[0x8FFE], 0x34);
    EXPECT_EQ(memory_map.ram_4000_bfff[0x8FFF], 0x12);
    uint8_t buffer[2];
    // pop copies the two bytes in memory order, low byte first, and moves SP back up by 2, so it
    // undoes the push exactly.
    pop(buffer);
    EXPECT_EQ(buffer[0], 0x34);
    EXPECT_EQ(buffer[1], 0x12);
    EXPECT_EQ(pz80.SP, 0x9000);
    // The table holds 1 for an even number of set bits: 0x00 and 0x03 give 1, and 0x01 gives 0.
    // The count is made afresh for each of the 256 entries.
    for (int v = 0; v < 256; v++) EXPECT_EQ(ParityTBL[v], __builtin_popcount(v) % 2 == 0 ? 1 : 0) << v;
}

} // namespace
