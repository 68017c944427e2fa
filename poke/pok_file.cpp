// The POK trainer file, read and written:
//   N<name padded to 30>\r\n          a trainer
//   M<bank> <address> <value> <old>\r\n  a poke, more follow ("%3d %5d %3d %3d")
//   Z<bank> <address> <value> <old>\r\n  the trainer's last poke
//   Y                                  the end (end of file acts alike)
// The first character of a line decides, in either case; M and Z read
// alike. Whitespace between lines (blank lines, indentation) is passed over.
// The reader takes at most POK_MAX_FILE bytes of a regular file; the writer
// replaces the target only once everything is written.
// Ways in: LoadPok, LoadPokReplacing, SavePok.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/msgbox.h"
#include "poke/poke.h"
#include "poke/store_detail.h"

namespace {

constexpr size_t NAME_LINE_MAX = 199; // characters of a trainer line read after the N

void Complain(const char *format, const char *arg) {
    std::string text(std::string(format).size() + std::string(arg).size() + 16, '\0');
    snprintf(&text[0], text.size(), format, arg);
    MessageBoxErr(text.c_str());
}

// A cursor over the file's bytes.
struct Reader {
    const std::vector<uint8_t> &data;
    size_t at = 0;
    bool End() const { return at >= data.size(); }
    int Peek() const { return End() ? -1 : data[at]; }
    void SkipBlanks() { // spaces and tabs
        while (!End() && (data[at] == ' ' || data[at] == '\t'))
            at++;
    }
    void SkipWhitespace() {
        while (!End() && isspace(data[at]))
            at++;
    }
    // A decimal integer with an optional sign, clamped to int range.
    bool Number(int &out) {
        SkipBlanks();
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') negative = data[at++] == '-';
        if (!isdigit(Peek())) return false;
        long long v = 0;
        while (isdigit(Peek())) {
            if (v < 10000000000LL) v = v * 10 + (data[at] - '0');
            at++;
        }
        if (negative) v = -v;
        out = v > 2147483647LL ? 2147483647 : v < -2147483647LL ? -2147483647 : int(v);
        return true;
    }
    // Passes a line end; false if anything but blanks comes before it.
    bool LineEnd() {
        SkipBlanks();
        if (End()) return true;
        if (data[at] != '\r' && data[at] != '\n') return false;
        while (!End() && (data[at] == '\r' || data[at] == '\n'))
            at++;
        return true;
    }
};

// The trainer name of an N line (the N already passed): at most 199
// characters up to the line end, CR and LF dropped, up to the first NUL.
std::string NameLine(Reader &r) {
    std::string line;
    while (!r.End() && line.size() < NAME_LINE_MAX) {
        char c = char(r.data[r.at++]);
        line += c;
        if (c == '\n') break;
    }
    std::string name;
    for (char c : line) {
        if (c == '\0') break;
        if (c != '\r' && c != '\n') name += c;
    }
    return name;
}

// Reads the file into the store; the text of the first error, or "".
std::string Parse(const std::vector<uint8_t> &data) {
    Reader r{data};
    Trainer *current = nullptr; // the trainer this file added last
    static const std::string kFormat = "LoadPok :  Unknown file format : ";
    for (;;) {
        r.SkipWhitespace();
        if (r.End()) return "";
        int c = toupper(r.data[r.at++]);
        if (c == 'Y') return "";
        if (c == 'N') {
            std::string name = NameLine(r);
            if (name.size() > size_t(TRAINER_NAME_MAX))
                return kFormat + "strlen(TRAINER_NAME)=" + std::to_string(name.size()) + ". Must be <= 30";
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            current = PushTrainerQuietly(name.c_str());
        } else if (c == 'M' || c == 'Z') {
            int bank, address, value, original;
            if (!r.Number(bank) || !r.Number(address) || !r.Number(value) || !r.Number(original) ||
                !r.LineEnd())
                return kFormat + "Content of the line unknown.";
            if (const char *rule = CheckBankAddrValueOld(bank, address, value, original)) return kFormat + rule;
            if (!current) return kFormat + "POKE line before any trainer line.";
            PushPokeQuietly(current, bank, address, value, original);
        } else {
            return kFormat + "Content of the line unknown.";
        }
    }
}

} // namespace

namespace {

// The file's bytes; false after the error box.
bool ReadPokFile(const char *path, std::vector<uint8_t> &data) {
    if (ReadRegularFile(path, data, size_t(POK_MAX_FILE)) == 0) return true;
    Complain(errno == EFBIG ? "LoadPok : %s is too big for a POK file." : "LoadPok : can't open %s for read.", path);
    return false;
}

int ParseIntoStore(const std::vector<uint8_t> &data) {
    std::string error = Parse(data);
    RenumberAndShowTrainers();
    if (error.empty()) return 0;
    MessageBoxErr(error.c_str());
    return -1;
}

} // namespace

int LoadPok(const char *path) {
    std::vector<uint8_t> data;
    if (!ReadPokFile(path, data)) return -1;
    return ParseIntoStore(data);
}

int LoadPokReplacing(const char *path) {
    std::vector<uint8_t> data;
    if (!ReadPokFile(path, data)) return -1;
    ClearAllTrainers();
    return ParseIntoStore(data);
}

int SavePok(const char *path) {
    SafeFile f;
    if (SafeFileCreate(f, path) != 0) {
        Complain("Can't open %s for writing.", path);
        return -1;
    }
    bool ok = true;
    for (Trainer *t = FirstTrainer(); t && ok; t = t->next) {
        if (!t->pokes) {
            printf("Because trainer %s contains no POKEs it can't be saved.\n", t->name);
            continue;
        }
        ok = fprintf(f.stream, "N%-30s\r\n", t->name) > 0;
        for (Poke *p = t->pokes; p && ok; p = p->next)
            ok = fprintf(f.stream, "%c%3d %5d %3d %3d\r\n", p->next ? 'M' : 'Z', p->bank, p->address, p->value,
                         p->original) > 0;
    }
    ok = ok && fputs("Y", f.stream) >= 0 && !ferror(f.stream);
    if (!ok) {
        SafeFileAbort(f);
        Complain("Can't write %s.", path);
        return -1;
    }
    if (SafeFileCommit(f) != 0) {
        Complain("Can't write %s.", path);
        return -1;
    }
    return 0;
}
