// What the tape tests share: a scratch directory, the outside tools that
// make fixtures (pasmo, zmakebas) or give a second opinion (tzxlist,
// tapeconv, tape2wav), TZX bytes built block by block, the store as a list,
// and a clean tape before each test.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame.h"
#include "support/test_support.h"
#include "tape/deck.h"
#include "tape/tape.h"
#include "tools/ui_headless.h"
#include "tools/ui_headless_msgbox.h"
#include "tools/ui_headless_tape.h"

namespace tapetest {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool HaveTool(const char *name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Standard output and status of a shell command.
inline std::string Shell(const std::string &cmd, int *status = nullptr) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

// A BASIC tape from zmakebas (autostart 10, named `name`) followed by a code
// tape from pasmo, joined into dir/out; returns the shell's status.
inline int MakeBasicAndCodeTap(const std::string &dir, const char *basic, const char *name, const char *asm_source,
                               const char *out) {
    FILE *f = fopen((dir + "/p.bas").c_str(), "w");
    fputs(basic, f);
    fclose(f);
    f = fopen((dir + "/m.asm").c_str(), "w");
    fputs(asm_source, f);
    fclose(f);
    int status = 0;
    Shell("cd " + dir + " && zmakebas -a 10 -n " + name + " -o p.tap p.bas && pasmo --tap m.asm m.tap && cat p.tap m.tap > " +
              out,
          &status);
    return status;
}

inline void WriteFile(const std::string &path, const Bytes &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

inline Bytes ReadFileBytes(const std::string &path) {
    Bytes b;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = fgetc(f)) != EOF)
        b.push_back(uint8_t(c));
    fclose(f);
    return b;
}

inline void Add16(Bytes &b, unsigned v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Add24(Bytes &b, unsigned v) {
    Add16(b, v);
    b.push_back(uint8_t(v >> 16));
}
inline void Add32(Bytes &b, unsigned v) {
    Add16(b, v);
    Add16(b, v >> 16);
}
inline void AddText(Bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

// A ROM block: flag, payload and the checksum that makes it good.
inline Bytes RomBytes(uint8_t flag, const Bytes &payload) {
    Bytes b{flag};
    uint8_t x = flag;
    for (uint8_t v : payload) {
        b.push_back(v);
        x ^= v;
    }
    b.push_back(x);
    return b;
}

// A ROM header block: type, 10-character name, data length, parameter 1 and 2.
inline Bytes HeaderBytes(uint8_t type, const std::string &name, unsigned length, unsigned p1, unsigned p2) {
    Bytes payload{type};
    std::string n = name;
    n.resize(10, ' ');
    AddText(payload, n);
    Add16(payload, length);
    Add16(payload, p1);
    Add16(payload, p2);
    return RomBytes(0x00, payload);
}

// TZX bytes, a block at a time, in the layouts of the format.
struct Tzx {
    Bytes b;
    Tzx &Header(int major = 1, int minor = 13) {
        AddText(b, "ZXTape!");
        b.push_back(0x1A);
        b.push_back(uint8_t(major));
        b.push_back(uint8_t(minor));
        return *this;
    }
    Tzx &Rom(unsigned pause, const Bytes &data) {
        b.push_back(0x10);
        Add16(b, pause);
        Add16(b, unsigned(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Tzx &Turbo(unsigned pilot, unsigned sync1, unsigned sync2, unsigned zero, unsigned one,
               unsigned pilot_count, unsigned used, unsigned pause, const Bytes &data) {
        b.push_back(0x11);
        for (unsigned v : {pilot, sync1, sync2, zero, one, pilot_count})
            Add16(b, v);
        b.push_back(uint8_t(used));
        Add16(b, pause);
        Add24(b, unsigned(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Tzx &Tone(unsigned pulse, unsigned count) {
        b.push_back(0x12);
        Add16(b, pulse);
        Add16(b, count);
        return *this;
    }
    Tzx &Pulses(const std::vector<unsigned> &lengths) {
        b.push_back(0x13);
        b.push_back(uint8_t(lengths.size()));
        for (unsigned v : lengths)
            Add16(b, v);
        return *this;
    }
    Tzx &PureData(unsigned zero, unsigned one, unsigned used, unsigned pause, const Bytes &data) {
        b.push_back(0x14);
        Add16(b, zero);
        Add16(b, one);
        b.push_back(uint8_t(used));
        Add16(b, pause);
        Add24(b, unsigned(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Tzx &Direct(unsigned tstates, unsigned pause, unsigned used, const Bytes &data) {
        b.push_back(0x15);
        Add16(b, tstates);
        Add16(b, pause);
        b.push_back(uint8_t(used));
        Add24(b, unsigned(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Tzx &Pause(unsigned ms) {
        b.push_back(0x20);
        Add16(b, ms);
        return *this;
    }
    Tzx &Group(const std::string &name) {
        b.push_back(0x21);
        b.push_back(uint8_t(name.size()));
        AddText(b, name);
        return *this;
    }
    Tzx &GroupEnd() {
        b.push_back(0x22);
        return *this;
    }
    Tzx &Jump(int n) {
        b.push_back(0x23);
        Add16(b, unsigned(n) & 0xFFFF);
        return *this;
    }
    Tzx &Loop(unsigned n) {
        b.push_back(0x24);
        Add16(b, n);
        return *this;
    }
    Tzx &LoopEnd() {
        b.push_back(0x25);
        return *this;
    }
    Tzx &Text(const std::string &s) {
        b.push_back(0x30);
        b.push_back(uint8_t(s.size()));
        AddText(b, s);
        return *this;
    }
    // Archive info from (type, text) entries.
    Tzx &Archive(const std::vector<std::pair<int, std::string>> &entries) {
        Bytes body{uint8_t(entries.size())};
        for (auto &e : entries) {
            body.push_back(uint8_t(e.first));
            body.push_back(uint8_t(e.second.size()));
            AddText(body, e.second);
        }
        b.push_back(0x32);
        Add16(b, unsigned(body.size()));
        b.insert(b.end(), body.begin(), body.end());
        return *this;
    }
    Tzx &Hardware(const Bytes &entries) {
        b.push_back(0x33);
        b.push_back(uint8_t(entries.size() / 3));
        b.insert(b.end(), entries.begin(), entries.end());
        return *this;
    }
    Tzx &Custom(const std::string &ident, const Bytes &data) {
        b.push_back(0x35);
        std::string id = ident;
        id.resize(16, ' ');
        AddText(b, id);
        Add32(b, unsigned(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Tzx &Glue(int major, int minor) {
        b.push_back(0x5A);
        AddText(b, "XTape!");
        b.push_back(0x1A);
        b.push_back(uint8_t(major));
        b.push_back(uint8_t(minor));
        return *this;
    }
};

inline std::vector<TapeBlock *> Blocks() {
    std::vector<TapeBlock *> v;
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        v.push_back(p);
    return v;
}

inline Bytes DataOf(const TapeBlock *block) { return Bytes(block->data, block->data + block->length); }
inline Bytes ParamsOf(const TapeBlock *block) {
    const uint8_t *p = static_cast<const uint8_t *>(block->params);
    return Bytes(p, p + block->params_length);
}

// The last thing the seam was told about a widget: 1 sensitive, 0 not, -1 nothing.
inline int Sensitive(const char *name) {
    const auto &log = UiLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (*it == std::string("EnableWidget ") + name) return 1;
        if (*it == std::string("DisableWidget ") + name) return 0;
    }
    return -1;
}

inline bool Logged(const std::string &line) {
    for (const auto &l : UiLog())
        if (l == line) return true;
    return false;
}

// An empty tape, in the state the program starts with.
inline void ResetTape() {
    FreeTape();
    HeadlessTapeReset();
    UiLog().clear();
    SetTapeTraps(1);
    tape_deck.paused = 0;
    tape_deck.pos = tape_deck.len = 0;
    tape_deck.tick_countdown = 0;
    TapeSignalRewind();
    tape_deck.pending_pause_ms = 0;
    tape_deck.direct_tape = 0;
    tape_deck.show_status = 0;
    tape_store.current = nullptr;
}

// A fresh directory for a test's files, removed with them afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        char tmpl[] = "/tmp/morvelin-tape-test-XXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
    }
    ~ScratchDir() {
        if (!path_.empty()) Shell("rm -rf '" + path_ + "'");
    }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

} // namespace tapetest
