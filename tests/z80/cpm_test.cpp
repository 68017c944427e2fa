// Our Z80 programs (tests/z80/*.asm) run through the z80-cpm harness and,
// as a second opinion, through libz80ex in a CP/M runner of the test's own
// with the same page zero and BDOS console calls: both must print the same
// and take the same T-states. Then what the programs print is checked
// against hardware facts stated here independently (Zilog's flag rules,
// decimal arithmetic, what block instructions and interrupts do), and the
// harness's own behaviour: how a run ends, --stats, bad usage.
#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kHarness = MORVELIN_BUILD_DIR "/z80-cpm";
const std::string kPrograms = MORVELIN_Z80_PROGRAMS;
const std::string kSources = MORVELIN_SOURCE_DIR "/tests/z80";
constexpr uint64_t kMaxTstates = 4000000000; // far beyond any program here

struct RunResult {
    int status = -1;
    std::string out, err;
    uint64_t tstates = 0;
};

std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::string s = ReadFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string Scratch(const std::string &what) {
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "." + t->name() + "." + what;
    std::replace(name.begin(), name.end(), '/', '_');
    return testing::TempDir() + name + "." + std::to_string(getpid());
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

RunResult RunHarness(const std::string &args) {
    std::string err = Scratch("stderr");
    std::string cmd = "'" + kHarness + "' " + args + " 2>'" + err + "'";
    RunResult r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = ReadFile(err);
    unlink(err.c_str());
    size_t at = r.err.find("T-states: ");
    if (at != std::string::npos) r.tstates = strtoull(r.err.c_str() + at + 10, nullptr, 10);
    return r;
}

// The second opinion: the same CP/M machine on libz80ex. Page zero as the
// harness sets it: JP to the warm boot at 0000h, JP to the BDOS at 0005h
// with FE00h as the top of the TPA, SP below it on a 0000h return address.
// Ports read 0FFh (the idle bus of the harness's decoder for every port the
// programs use) and the interrupt vector byte is 0FFh.
class Z80exCpm {
  public:
    RunResult Run(const std::vector<uint8_t> &program, uint64_t int_every) {
        memset(mem_, 0, sizeof mem_);
        std::copy(program.begin(), program.end(), mem_ + 0x100);
        const uint8_t page_zero[] = {0xC3, 0x03, 0xFF, 0x00, 0x00, 0xC3, 0x00, 0xFE};
        std::copy(page_zero, page_zero + sizeof page_zero, mem_);
        mem_[0xFE00] = 0xC9;
        mem_[0xFF03] = 0xC3;
        Z80EX_CONTEXT *cpu = z80ex_create(Read, this, Write, this, In, this, Out, this, Vector, this);
        z80ex_set_reg(cpu, regPC, 0x0100);
        z80ex_set_reg(cpu, regSP, 0xFDFE);
        RunResult r;
        uint64_t next_int = int_every;
        r.status = 0;
        for (;;) {
            uint16_t pc = z80ex_get_reg(cpu, regPC);
            if (pc == 0x0000) break;
            if (pc == 0x0005) {
                uint8_t function = z80ex_get_reg(cpu, regBC) & 0xFF;
                uint16_t de = z80ex_get_reg(cpu, regDE);
                if (function == 0) break;
                if (function == 2) r.out += char(de & 0xFF);
                if (function == 9)
                    for (int n = 0; n < 0x10000 && mem_[de] != '$'; n++, de++)
                        r.out += char(mem_[de]);
                uint16_t sp = z80ex_get_reg(cpu, regSP);
                z80ex_set_reg(cpu, regPC, mem_[sp] | mem_[uint16_t(sp + 1)] << 8);
                z80ex_set_reg(cpu, regSP, uint16_t(sp + 2));
                continue;
            }
            if (r.tstates >= kMaxTstates ||
                (z80ex_doing_halt(cpu) && (!int_every || !z80ex_get_reg(cpu, regIFF1)))) {
                r.status = 1;
                break;
            }
            if (int_every && r.tstates >= next_int) {
                next_int = (r.tstates / int_every + 1) * int_every;
                int t = z80ex_int(cpu);
                if (t) {
                    r.tstates += t;
                    continue;
                }
            }
            do
                r.tstates += z80ex_step(cpu);
            while (z80ex_last_op_type(cpu));
        }
        z80ex_destroy(cpu);
        return r;
    }

  private:
    static Z80EX_BYTE Read(Z80EX_CONTEXT *, Z80EX_WORD a, int, void *self) {
        return static_cast<Z80exCpm *>(self)->mem_[a];
    }
    static void Write(Z80EX_CONTEXT *, Z80EX_WORD a, Z80EX_BYTE v, void *self) {
        static_cast<Z80exCpm *>(self)->mem_[a] = v;
    }
    static Z80EX_BYTE In(Z80EX_CONTEXT *, Z80EX_WORD, void *) { return 0xFF; }
    static void Out(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *) {}
    static Z80EX_BYTE Vector(Z80EX_CONTEXT *, void *) { return 0xFF; }

    uint8_t mem_[65536];
};

// The harness options a program asks for on its "; z80-cpm options:" line.
std::string ProgramOptions(const std::string &name) {
    std::istringstream src(ReadFile(kSources + "/" + name + ".asm"));
    const std::string tag = "; z80-cpm options:";
    for (std::string line; std::getline(src, line);)
        if (line.compare(0, tag.size(), tag) == 0) return line.substr(tag.size());
    return "";
}

uint64_t IntEvery(const std::string &options) {
    size_t at = options.find("--int-every");
    return at == std::string::npos ? 0 : strtoull(options.c_str() + at + 11, nullptr, 10);
}

std::vector<std::string> ProgramNames() {
    std::vector<std::string> names;
    if (DIR *d = opendir(kPrograms.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string f = e->d_name;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".com") == 0 &&
                access((kSources + "/" + f.substr(0, f.size() - 4) + ".asm").c_str(), R_OK) == 0)
                names.push_back(f.substr(0, f.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One run of each program through the harness, kept for the tests below.
const RunResult &HarnessRun(const std::string &name) {
    static std::map<std::string, RunResult> runs;
    auto it = runs.find(name);
    if (it == runs.end()) {
        std::string args = "'" + kPrograms + "/" + name + ".com' --stats --max-tstates " +
                           std::to_string(kMaxTstates) + ProgramOptions(name);
        it = runs.emplace(name, RunHarness(args)).first;
    }
    return it->second;
}

// "key: value" lines of a program's output.
std::map<std::string, std::string> Lines(const std::string &out) {
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(": ");
        if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return lines;
}

uint32_t Crc32(const std::vector<uint8_t> &bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = (crc >> 1) ^ (0xEDB88320 & -(crc & 1));
    }
    return ~crc;
}

std::string Hex32(uint32_t v) {
    char s[9];
    snprintf(s, sizeof s, "%08X", v);
    return s;
}

class CpmProgram : public testing::TestWithParam<std::string> {};

TEST_P(CpmProgram, PrintsTheSameAndTakesTheSameTimeAsLibz80ex) {
    const std::string &name = GetParam();
    const RunResult &ours = HarnessRun(name);
    Z80exCpm z80ex;
    RunResult theirs = z80ex.Run(ReadBytes(kPrograms + "/" + name + ".com"), IntEvery(ProgramOptions(name)));
    ASSERT_EQ(ours.status, 0) << ours.err;
    ASSERT_EQ(theirs.status, 0);
    EXPECT_GT(Lines(ours.out).size(), 1u) << ours.out;
    EXPECT_EQ(ours.out, theirs.out);
    EXPECT_EQ(ours.tstates, theirs.tstates);
}

INSTANTIATE_TEST_SUITE_P(Programs, CpmProgram, testing::ValuesIn(ProgramNames()),
                         [](const testing::TestParamInfo<std::string> &p) { return p.param; });

// What a program printed under a key, with the run's failure as context.
std::string Printed(const std::string &program, const std::string &key) {
    const RunResult &r = HarnessRun(program);
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    auto it = lines.find(key);
    EXPECT_NE(it, lines.end()) << program << " printed no \"" << key << "\" in:\n" << r.out;
    return it == lines.end() ? "" : it->second;
}

// The eight ALU operations by Zilog's flag definitions: S and Z from the
// result, H the carry or borrow out of bit 3, P/V the signed overflow for
// arithmetic and the parity for logic, N for subtractions, C the carry or
// borrow out of bit 7; AND sets H, OR and XOR clear it; CP leaves A alone.
void Alu(int op, uint8_t a, uint8_t b, bool carry, uint8_t *result, uint8_t *flags) {
    enum { ADD, ADC, SUB, SBC, AND, XOR, OR, CP };
    int c = (op == ADC || op == SBC) && carry;
    int r;
    uint8_t f = 0;
    if (op <= SBC || op == CP) {
        bool sub = op == SUB || op == SBC || op == CP;
        if (sub) {
            r = a - b - c;
            if ((a & 15) < (b & 15) + c) f |= 0x10;
            if ((a ^ b) & (a ^ r) & 0x80) f |= 0x04;
            if (r < 0) f |= 0x01;
            f |= 0x02;
        } else {
            r = a + b + c;
            if ((a & 15) + (b & 15) + c > 15) f |= 0x10;
            if (~(a ^ b) & (a ^ r) & 0x80) f |= 0x04;
            if (r > 255) f |= 0x01;
        }
    } else {
        r = op == AND ? a & b : op == XOR ? a ^ b : a | b;
        if (op == AND) f |= 0x10;
        if (!__builtin_parity(r & 0xFF)) f |= 0x04;
    }
    r &= 0xFF;
    if (r & 0x80) f |= 0x80;
    if (r == 0) f |= 0x40;
    *result = op == CP ? a : uint8_t(r);
    *flags = f;
}

TEST(CpmFacts, AluOnEveryOperandFollowsZilogFlagRules) {
    // The exhaustive loop of alu8.asm: A = d, B = b, F in = b ^ d ^ e, with
    // a second pass (e = 1) for ADC and SBC.
    const char *names[] = {"add", "adc", "sub", "sbc", "and", "xor", "or", "cp"};
    for (int op = 0; op < 8; op++) {
        std::vector<uint8_t> folded;
        for (int e = 0; e < (op == 1 || op == 3 ? 2 : 1); e++)
            for (int d = 0; d < 256; d++)
                for (int b = 0; b < 256; b++) {
                    uint8_t r, f;
                    Alu(op, d, b, (b ^ d ^ e) & 1, &r, &f);
                    folded.push_back(r);
                    folded.push_back(f);
                }
        EXPECT_EQ(Printed("alu8", std::string(names[op]) + " all"), Hex32(Crc32(folded))) << names[op];
    }
}

TEST(CpmFacts, DaaMakesDecimalSumsAndDifferences) {
    // Every pair of 00..99: ADD then DAA gives (x + y) mod 100 with the carry
    // for 100 and more; SUB then DAA gives (x - y) mod 100 with the borrow.
    auto bcd = [](int n) { return uint8_t((n / 10) << 4 | n % 10); };
    std::vector<uint8_t> sums, differences;
    for (int x = 0; x < 100; x++)
        for (int y = 0; y < 100; y++) {
            sums.push_back(bcd((x + y) % 100));
            sums.push_back(x + y >= 100);
            differences.push_back(bcd((x - y + 100) % 100));
            differences.push_back(x < y);
        }
    EXPECT_EQ(Printed("daa", "bcd add"), Hex32(Crc32(sums)));
    EXPECT_EQ(Printed("daa", "bcd sub"), Hex32(Crc32(differences)));
}

struct Fact {
    const char *program, *key, *expected, *why;
};

// Flags print as S Z H V N C, "-" for a clear one; offsets and counts in hex.
const Fact kFacts[] = {
    {"blocks", "ldir moved", "0100 0100 0000 -Z---C",
     "HL and DE end 256 on, BC 0; H, P/V, N cleared; S, Z, C kept (set before)"},
    {"blocks", "ldir spread", "0100", "LDIR to HL+1 copies the first byte over the whole block"},
    {"blocks", "lddr moved", "FF00 FF00 0000 S-----", "LDDR ends 256 down with BC 0, P/V clear"},
    {"blocks", "cpir found", "0038 00C8 Z", "CPIR stops one past the match at 37h with BC counted down"},
    {"blocks", "cpdr found", "00BF 00C0 Z", "CPDR from the top stops one below the match at C0h"},
    {"blocks", "cpir missed", "0030 0000 NZ", "CPIR runs BC out without a match"},
    {"blocks", "inir", "0030 00 -Z--N- 0020", "INIR writes B bytes read from the port (idle: FFh)"},
    {"blocks", "indr", "00FF 00 -Z--N- 0120", "INDR with B = 0 runs 256 times, downwards"},
    {"blocks", "otir", "0020 00 -Z--N- ", "OTIR sends B bytes, HL up, B 0"},
    {"blocks", "otdr", "00FF 00 -Z--N- ", "OTDR with B = 0 sends 256 bytes, HL down"},
    {"interrupts", "iff di ei", "00 00 01 01 ", "LD A,I and LD A,R copy the interrupt flip-flop into P/V"},
    {"interrupts", "im1 halts", "08 00 00 returns: 01 02 03 04 05 06 07 08",
     "IM 1 calls 0038h; each HALT ends with an interrupt and resumes after itself"},
    {"interrupts", "im2 halts", "00 04 00 returns: 01 02 03 04",
     "IM 2 takes the vector at I * 256 + bus byte FFh"},
    {"interrupts", "im0 halts", "04 00 00 returns: 01 02 03 04", "IM 0 executes the bus byte FFh: RST 38h"},
    {"interrupts", "di for 56000 T", "00", "no interrupt is accepted while disabled"},
    {"interrupts", "retn reti keep iff", "00 00 ",
     "RETN and RETI do not enable interrupts the handler left off"},
    {"interrupts", "ldir broken into", "yes",
     "an interrupt is accepted between LDIR steps, returning to LDIR"},
    {"interrupts", "iff in handlers", "00 ", "accepting an interrupt disables interrupts"},
};

void PrintTo(const Fact &f, std::ostream *os) { *os << f.program << ": " << f.key; }

class CpmFact : public testing::TestWithParam<Fact> {};

TEST_P(CpmFact, ProgramPrintsIt) {
    const Fact &f = GetParam();
    EXPECT_EQ(Printed(f.program, f.key), f.expected) << f.why;
}

INSTANTIATE_TEST_SUITE_P(Facts, CpmFact, testing::ValuesIn(kFacts),
                         [](const testing::TestParamInfo<Fact> &p) {
                             std::string name = std::string(p.param.program) + "_" + p.param.key;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(CpmFacts, BlockCopiesArriveWhole) {
    // The CRC of the source, of what LDIR copied and of what LDDR moved up.
    std::string source = Printed("blocks", "ldir src");
    EXPECT_EQ(Printed("blocks", "ldir dst"), source);
    EXPECT_EQ(Printed("blocks", "lddr shifted"), source);
    // Interrupts breaking into a long LDIR leave the copy whole.
    EXPECT_EQ(Printed("interrupts", "ldir dst"), Printed("interrupts", "ldir src"));
}

// The harness itself, on small programs written here.
class Harness : public testing::Test {
  protected:
    RunResult Run(const std::vector<uint8_t> &program, const std::string &options = "") {
        std::string path = Scratch("com");
        WriteBytes(path, program);
        RunResult r = RunHarness("'" + path + "'" + options);
        unlink(path.c_str());
        return r;
    }
};

TEST_F(Harness, JumpToZeroEndsTheRunAndStatsCountIt) {
    RunResult r = Run({0xC3, 0x00, 0x00}, " --stats"); // JP 0000h
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.tstates, 10u) << r.err; // JP nn: 10 T-states
    EXPECT_NE(r.err.find("Emulated MHz: "), std::string::npos) << r.err;
}

TEST_F(Harness, WithoutStatsStderrStaysQuiet) {
    RunResult r = Run({0xC9}); // RET to the 0000h pushed below the TPA top
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(Harness, BdosConsoleCallsAndTheTpaTop) {
    // LD HL,(0006h); LD SP,HL    the stack at the top of the TPA
    // LD C,0Bh; CALL 5           console status: no such function here
    // LD C,2; LD E,'>'; CALL 5   one character
    // LD C,9; LD DE,msg; CALL 5  a $-terminated text
    // LD C,0; CALL 5             system reset ends the run
    // LD C,2; LD E,'!'; CALL 5   never reached
    std::vector<uint8_t> p = {0x2A, 0x06, 0x00, 0xF9, 0x0E, 0x0B, 0xCD, 0x05, 0x00, 0x0E, 0x02, 0x1E, '>',
                              0xCD, 0x05, 0x00, 0x0E, 0x09, 0x11, 0x00, 0x00, 0xCD, 0x05, 0x00, 0x0E, 0x00,
                              0xCD, 0x05, 0x00, 0x0E, 0x02, 0x1E, '!',  0xCD, 0x05, 0x00, 0xC9};
    uint16_t msg = 0x100 + p.size();
    p[19] = msg & 0xFF;
    p[20] = msg >> 8;
    for (char c : std::string("cp/m\r\n$"))
        p.push_back(c);
    RunResult r = Run(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ">cp/m\r\n");
}

TEST_F(Harness, RomTrapAddressesArePlainMemory) {
    // JP 04C2h; at 04C2h (the ROM save routine on a Spectrum): JP 0556h
    // (the load routine); there: LD C,2; LD E,'T'; CALL 5; JP 0.
    std::vector<uint8_t> p(0x0560 - 0x100, 0);
    const uint8_t start[] = {0xC3, 0xC2, 0x04};
    const uint8_t save[] = {0xC3, 0x56, 0x05};
    const uint8_t load[] = {0x0E, 0x02, 0x1E, 'T', 0xCD, 0x05, 0x00, 0xC3, 0x00, 0x00};
    std::copy(start, start + 3, p.begin());
    std::copy(save, save + 3, p.begin() + 0x04C2 - 0x100);
    std::copy(load, load + sizeof load, p.begin() + 0x0556 - 0x100);
    RunResult r = Run(p);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "T");
}

TEST_F(Harness, EndlessRunsStop) {
    RunResult halted = Run({0xF3, 0x76}); // DI; HALT: nothing can wake it
    EXPECT_EQ(halted.status, 1);
    EXPECT_NE(halted.err.find("HALT"), std::string::npos) << halted.err;
    RunResult loop = Run({0x18, 0xFE}, " --max-tstates 1200"); // JR $
    EXPECT_EQ(loop.status, 3);
}

TEST_F(Harness, BadUsageAndFilesExitWithStatus2) {
    struct Case {
        std::string args, why;
    } cases[] = {
        {"", "no file"},
        {"'" + testing::TempDir() + "no-such-program.com'", "missing file"},
        {"a.com b.com", "two files"},
        {"a.com --frobnicate", "unknown option"},
        {"a.com --int-every", "option without its number"},
        {"a.com --int-every 0", "zero period"},
    };
    for (const Case &c : cases) {
        RunResult r = RunHarness(c.args);
        EXPECT_EQ(r.status, 2) << c.why;
        EXPECT_EQ(r.out, "") << c.why;
        EXPECT_NE(r.err, "") << c.why;
    }
    std::vector<uint8_t> too_big(0xFE00 - 0x100 + 1, 0xC9); // one byte more than the TPA
    RunResult r = Run(too_big);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("TPA"), std::string::npos) << r.err;
    too_big.pop_back();
    EXPECT_EQ(Run(too_big).status, 0);
}

TEST(CpmPrograms, AllOfOursAreThere) {
    std::vector<std::string> names = ProgramNames();
    for (const char *name : {"alu8", "alu16", "bitops", "blocks", "daa", "flow", "interrupts"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

} // namespace
