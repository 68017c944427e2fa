// The block store: the singly linked list of tape blocks, their list lines
// (label, length, detail text) kept in step with the tape window's list,
// the summary and checksum verdict of a ROM block, the lookups and the
// predicates the other tape parts ask, deletion of a block and the texts
// the window's View shows. The list widget is reached only through the
// TapeList* functions of core/ui.h; the store counts the lines itself.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ui.h"
#include "core/msgbox.h"
#include "tape/deck.h"
#include "tape/tape.h"

// Keeps the tape's blocks in a linked list and gives the listed ones consecutive line numbers from
// 1, the link between a selected line and its block. AddTapeBlock copies a block in, asks Details
// for its text unless a name is given, and appends it; for a ROM block, Details fills rom_summary
// and goes through Info and Crc_Info. Deletion unlinks a block, renumbers the lines below and
// moves the current block, while FreeTape also resets the deck and the buttons. Texts from
// Details, Info and Crc_Info may lie in reused buffers, so a caller must use or copy them before
// the next call.
TapeStore tape_store;
// Each thread has its own work area, so Info and Crc_Info, which write nowhere else, do not
// disturb a summary being made on another thread.
thread_local SummaryWork rom_summary;

namespace {
// The texts the store hands out (the main thread's only).
struct StoreTexts {
    char details[256] = "";      // Details()'s text (DetailsS)
    char group_text[65535] = ""; // a group's View text (tape_Group2TextT)
};
StoreTexts texts;
} // namespace

TapeBlock *TapeFirstBlock() { return tape_store.first; }
TapeBlock *TapeCurrentBlock() { return tape_store.current; }

// Sample 10 lies in byte 1 under mask 0x80 >> 2 = 0x20. Only the low eight bits of value count, so
// 256 clears the bit.
void b2bset(unsigned char *buffer, uint32_t n, int value) {
    const uint8_t bit = uint8_t(0x80 >> (n & 7));
    if (value & 0xFF)
        buffer[n >> 3] |= bit;
    else
        buffer[n >> 3] &= uint8_t(~bit);
}

uint16_t TapeParam16(const TapeBlock *block) {
    const uint8_t *p = static_cast<const uint8_t *>(block->params);
    // A record cut short still gives a value: a single byte is taken as the low half, and an empty
    // record gives 0 without touching params.
    if (block->params_length < 2) return block->params_length == 1 ? p[0] : 0;
    return uint16_t(p[0] | p[1] << 8);
}

const char *Description(uint8_t kind) {
    switch (kind) {
    case 0x10: return "ROM block";
    case 0x11: return "Turbo block";
    case 0x12: return "Pure tone";
    case 0x13: return "Pulses";
    case 0x14: return "Pure data";
    case 0x15: return "Direct rec";
    case 0x20: return "Pause";
    case 0x21: return "Group";
    case 0x22: return "Group End";
    case 0x23: return "Jump";
    case 0x24: return "Loop Start";
    case 0x25: return "Loop End";
    case 0x26: return "Call Seq";
    case 0x27: return "Ret from Seq";
    case 0x30: return "Description";
    case 0x31: return "Message";
    case 0x32: return "Archive Info";
    case 0x33: return "Hardware";
    case 0x35: return "Custom Info";
    case 0x5A: return "Version";
    }
    // Shared by all unknown kinds: the next unknown one overwrites the text a caller still holds.
    static char unknown[255];
    snprintf(unknown, sizeof unknown, "UNKNOWN=0x%X", kind);
    return unknown;
}

// The last byte must equal the XOR of those before it: for FF 01 the closing byte has to be FE.
// Each call also raises one of the two counters, so asking for a verdict again counts the block
// again.
const char *Crc_Info() {
    const uint8_t *block = rom_summary.tmpblock + 2;
    // Clamped to what tmpblock can hold after its two length bytes, so the loop and the read of
    // the last byte stay inside the buffer.
    const uint32_t n = rom_summary.bytecounter < sizeof rom_summary.tmpblock - 2
                           ? rom_summary.bytecounter
                           : uint32_t(sizeof rom_summary.tmpblock - 2);
    uint8_t x = 0;
    // i + 1 < n leaves the checksum byte out and, unlike n - 1, does not wrap when n is 0. A lone
    // byte leaves x at 0, so it passes only if it is 0x00 itself.
    for (uint32_t i = 0; i + 1 < n; i++)
        x ^= block[i];
    // A block without bytes has no checksum to match.
    if (n == 0 || x != block[n - 1]) {
        rom_summary.crc = 1;
        rom_summary.bad_checksums++;
        return rom_summary.verdict_style == 6 ? "Bad CRC !" : "Bad block";
    }
    rom_summary.crc = 0;
    rom_summary.good_checksums++;
    switch (rom_summary.verdict_style) {
    case 1:
    case 2: return "Good block";
    case 3:
        // An odd count is a normal reading and an even one an inverted reading: 5 gives "3
        // passes", 4 gives "2 passes, inverted".
        if (rom_summary.recovery_passes & 1)
            snprintf(rom_summary.msg, sizeof rom_summary.msg, "%d passes",
                     (rom_summary.recovery_passes + 1) / 2);
        else
            snprintf(rom_summary.msg, sizeof rom_summary.msg, "%d passes, inverted",
                     rom_summary.recovery_passes / 2);
        return rom_summary.msg;
    case 4: return "Inverted";
    case 5:
    case 6: return "";
    }
    return "Crc_Info failed. This is bug. Report it.";
}

// Reads the block that was put in tmpblock from offset 2, with its size in bytecounter; both must
// be set, along with verdict_style, before the call.
const char *Info() {
    const uint8_t *block = rom_summary.tmpblock + 2;
    const uint32_t n = rom_summary.bytecounter;
    // -1 stands for an empty block and matches neither 0x00 nor 0xFF, so no byte is read from it.
    const int flag = n >= 1 ? block[0] : -1;
    // A header is 19 bytes: flag, 17 bytes of payload and checksum; up to three extra bytes are
    // tolerated. The type must be at most 3 because it indexes letters below.
    if (flag == 0x00 && n >= 19 && n <= 22 && block[1] <= 3) {
        char name[11];
        for (int i = 0; i < 10; i++) {
            uint8_t c = block[2 + i];
            // Unprintable bytes become '?', so the name is always ten characters and the columns
            // after it stay aligned.
            name[i] = c >= 32 && c <= 126 ? char(c) : '?';
        }
        name[10] = 0;
        static const char letters[4] = {'B', 'D', 'D', 'C'};
        // Both values are stored low byte first: 00 1B gives 0x1B00 = 6912. The line prints param1
        // before the length.
        const int data_length = block[12] | block[13] << 8, param1 = block[14] | block[15] << 8;
        const char *verdict = Crc_Info();
        snprintf(rom_summary.info_text, sizeof rom_summary.info_text, "%s %c %5d %5d %s", name,
                 letters[block[1]], param1, data_length, verdict);
    } else {
        const char *what = flag == 0xFF ? ".................." : "Non-standart block";
        const char *verdict = Crc_Info();
        // The flag and checksum are not counted, so a block of 6914 bytes is shown as 6912.
        snprintf(rom_summary.info_text, sizeof rom_summary.info_text, "%s %5d %s", what, int(n) - 2, verdict);
    }
    return rom_summary.info_text;
}

// Raw parameters as a record; missing fields are 0.
template <class P> static P Record(uint32_t params_length, const void *params) {
    // A temporary block that only borrows the pointer, so that TapeParams can do the clipping and
    // zero filling. The const_cast is harmless because TapeParams only reads.
    TapeBlock view{};
    view.params_length = params_length;
    view.params = const_cast<void *>(params);
    return TapeParams<P>(&view);
}

// A name or text of `length` bytes, at most 255, as a C string in DetailsS.
static void TextToDetails(int32_t length, const uint8_t *data) {
    // A negative length counts as 0, and anything from 255 up is cut to 255 to leave room for the
    // closing zero.
    size_t n = length < 0                                  ? 0
               : size_t(length) < sizeof texts.details - 1 ? size_t(length)
                                                           : sizeof texts.details - 1;
    if (n) memcpy(texts.details, data, n);
    texts.details[n] = 0;
}

// Builds the detail text in the one shared buffer, valid until the next call. For a ROM block it
// also overwrites this thread's rom_summary and raises a checksum counter.
const char *Details(uint8_t kind, uint32_t params_length, const void *params, int32_t length,
                    const uint8_t *data) {
    texts.details[0] = 0;
    const uint32_t have = length < 0 ? 0 : uint32_t(length);
    switch (kind) {
    case 0x10: {
        RomBlockParams p = Record<RomBlockParams>(params_length, params);
        // The length in the record may exceed the bytes really held, so the smaller of the two is
        // copied.
        uint32_t n = p.length < have ? p.length : have;
        // tmpblock gets the layout Info expects: a two-byte length, low byte first, then the
        // block. 19 bytes start with 13 00.
        rom_summary.tmpblock[0] = uint8_t(n);
        rom_summary.tmpblock[1] = uint8_t(n >> 8);
        if (n) memcpy(rom_summary.tmpblock + 2, data, n);
        rom_summary.bytecounter = n;
        // Style 6 leaves the verdict empty for a good block and gives "Bad CRC !" for a bad one.
        rom_summary.verdict_style = 6;
        const char *summary = Info();
        char pause[32];
        snprintf(pause, sizeof pause, " Pa=%d", p.pause);
        snprintf(texts.details, sizeof texts.details, "%s%s", summary, pause);
        break;
    }
    case 0x11: {
        TurboBlockParams p = Record<TurboBlockParams>(params_length, params);
        snprintf(texts.details, sizeof texts.details, "P=%d SF=%d SS=%d Z=%d O=%d PT=%d U=%d Pa=%d", p.pilot,
                 p.sync1, p.sync2, p.zero, p.one, p.pilot_count, p.used, p.pause);
        break;
    }
    case 0x12: {
        PureToneParams p = Record<PureToneParams>(params_length, params);
        snprintf(texts.details, sizeof texts.details, "Length of pulse=%d Number of pulses=%d", p.pulse,
                 p.count);
        break;
    }
    // Each pulse is a two-byte value, so 8 bytes of data are 4 pulses.
    case 0x13: snprintf(texts.details, sizeof texts.details, "Number of pulses=%d", int(have / 2)); break;
    case 0x14: {
        PureDataParams p = Record<PureDataParams>(params_length, params);
        snprintf(texts.details, sizeof texts.details, "ZERO=%d ONE=%d Used=%d Pause=%d", p.zero, p.one,
                 p.used, p.pause);
        break;
    }
    case 0x15: {
        DirectRecParams p = Record<DirectRecParams>(params_length, params);
        snprintf(texts.details, sizeof texts.details, "T_states_per_sample=%d Pause=%d Used=%d",
                 p.tstates_per_sample, p.pause, p.used);
        break;
    }
    case 0x20:
        snprintf(texts.details, sizeof texts.details, "Value = %d", Record<uint16_t>(params_length, params));
        break;
    case 0x21:
    case 0x30: TextToDetails(length, data); break;
    case 0x22: snprintf(texts.details, sizeof texts.details, "<MUST BE HIDDEN>"); break;
    case 0x23:
        snprintf(texts.details, sizeof texts.details, "Value = %d", Record<int16_t>(params_length, params));
        break;
    case 0x24:
        snprintf(texts.details, sizeof texts.details, "Number of repetitions = %d",
                 Record<uint16_t>(params_length, params));
        break;
    case 0x25: break;
    case 0x32: {
        // The text is newly allocated, so it is copied into the shared buffer and freed here.
        char *first = tape_GAInfo1st(data, length);
        snprintf(texts.details, sizeof texts.details, "%s", first);
        free(first);
        break;
    }
    case 0x33: snprintf(texts.details, sizeof texts.details, "Hardware Type"); break;
    case 0x35: {
        struct Ident {
            char c[16];
        } id = Record<Ident>(params_length, params);
        // The 16 characters carry no closing zero; the precision stops the read at the end of the
        // field.
        snprintf(texts.details, sizeof texts.details, "%.16s -   <IGNORED>", id.c);
        break;
    }
    case 0x5A: {
        struct Version {
            uint8_t major, minor;
        } v = Record<Version>(params_length, params);
        snprintf(texts.details, sizeof texts.details, ".TZX version %d.%d", v.major, v.minor);
        break;
    }
    default: snprintf(texts.details, sizeof texts.details, "UNKNOWN=0x%X", kind); break;
    }
    return texts.details;
}

// At least one byte is requested, so an empty block does not depend on what malloc(0) returns, and
// memcpy is skipped because the source may then be null.
static void *Copy(const void *from, size_t n) {
    void *p = malloc(n ? n : 1);
    if (n) memcpy(p, from, n);
    return p;
}

// The store keeps its own copies of data and params, so the caller's buffers stay the caller's. A
// block with listed = 0 joins the list of blocks but keeps list_position 0 from calloc.
void AddTapeBlock(const char *name, uint8_t kind, int32_t length, const void *data, uint32_t params_length,
                  const void *params, int listed) {
    if (length < 0) length = 0;
    TapeBlock *block = static_cast<TapeBlock *>(calloc(1, sizeof(TapeBlock)));
    block->kind = kind;
    block->length = length;
    block->params_length = params_length;
    block->data = static_cast<uint8_t *>(Copy(data, size_t(length)));
    block->params = Copy(params, params_length);

    const char *text =
        name && name[0] ? name : Details(kind, params_length, block->params, length, block->data);
    // Room for the kind, the length and the text, two spaces and the closing zero. The length is
    // padded to 8 but can reach 10 digits, which the 16 allow for.
    char line[12 + 1 + 16 + 1 + 55 + 1];
    snprintf(line, sizeof line, "%-12.12s %8d %-55.55s", Description(kind), length, text);

    if (listed) {
        TapeListAdd(line);
        // The new line goes at the end, so its number is the new line count. This keeps the
        // numbers free of gaps, as FindTapeByPosition and RemoveLine need.
        block->list_position = ++tape_store.list_lines;
        const int visible = TapeListVisible();
        // Scrolls until the new line is the bottom one: with 12 lines and 10 visible the top
        // becomes 3, showing 3 to 12.
        if (visible < tape_store.list_lines) TapeListSetTop(tape_store.list_lines - visible + 1);
    }
    if (tape_store.last)
        tape_store.last->next = block;
    else
        tape_store.first = block;
    tape_store.last = block;
}

static void FreeBlock(TapeBlock *block) {
    free(block->data);
    free(block->params);
    free(block);
}

// With no blocks it returns at once and leaves deck and buttons as they are. Otherwise it empties
// the store, the window's list and the playing run together.
void FreeTape(void *, void *, void *) {
    if (!tape_store.first) return;
    // With pos equal to len, TapeNeedsTicks no longer sees a signal to play.
    tape_deck.len = tape_deck.pos = 0;
    tape_deck.show_status = 0;
    EnableWidget(tape_lb);
    for (TapeBlock *p = tape_store.first; p;) {
        // The link is read before the block that holds it is freed.
        TapeBlock *next = p->next;
        FreeBlock(p);
        p = next;
    }
    // Every pointer into the freed blocks is cleared, including the deck's run_last and a deletion
    // still waiting for its answer.
    tape_store.first = tape_store.current = tape_store.last = tape_deck.run_last = tape_store.to_delete = nullptr;
    tape_store.list_lines = 0;
    TapeListDeleteAll();
    DisableWidget(tape_play);
    DisableWidget(tape_stop);
    DisableWidget(tape_pause);
    DisableWidget(tape_delete);
    DisableWidget(tape_view);
    tape_deck.paused = 0;
}

// A block in the store without a line gives 0; -1 and the message are for a block that is not in
// the store, null included.
int GetTapePos(TapeBlock *block) {
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        if (p == block) return p->list_position;
    MessageBoxErr("GetTapePos failed. This is bug. Report it.");
    return -1;
}

// Lines start at 1. Position 0 would match the first block without a line, so callers here test
// for a positive position first. An empty store gives null without a message.
TapeBlock *FindTapeByPosition(int position) {
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        if (p->list_position == position) return p;
    if (tape_store.first) MessageBoxErr("FindTapeByPosition failed. This is bug. Report it.");
    return nullptr;
}

// Null for block returns the last block, since its next is null. TapeDeleteBlock rules that out
// before calling.
TapeBlock *TapeFindParent(TapeBlock *block) {
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        if (p->next == block) return p;
    return nullptr;
}

int IsSkippedTapeBlock(const TapeBlock *block) {
    if (!block) return 0;
    switch (block->kind) {
    case 0x30:
    case 0x32:
    case 0x33:
    case 0x35:
    case 0x5A: return 1;
    }
    return 0;
}

// The answer follows the trap setting at the time of the call: with ROM traps off no block
// qualifies. The length is tested before the flag byte is read.
int IsStandardRomBlock(const TapeBlock *block) {
    return block && block->kind == 0x10 && TapeTraps() && block->length >= 1 &&
           (block->data[0] == 0x00 || block->data[0] == 0xFF);
}

// Informational blocks are passed over, so a tape holding nothing else also gives 1; an empty
// store gives 0.
int AllBlocksAreRomBlocks() {
    if (!tape_store.first) return 0;
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        if (p->kind != 0x10 && !IsSkippedTapeBlock(p)) return 0;
    return 1;
}

int TapeWritableAsWav() {
    if (!tape_store.first) return 0;
    for (TapeBlock *p = tape_store.first; p; p = p->next) {
        // Jumps and loops are refused because FillWholeTape lays down each block once in store
        // order and does not follow them.
        if (p->kind == 0x23 || p->kind == 0x24 || p->kind == 0x25) return 0;
        // A pause of 0 means stop the tape, which has no length that samples could express.
        if (p->kind == 0x20 && TapeParam16(p) == 0) return 0;
    }
    return 1;
}

// These are the kinds for which TapeViewText returns a text; the two must be changed together.
static bool Viewable(const TapeBlock *block) {
    return block->kind == 0x32 || block->kind == 0x33 || block->kind == 0x21;
}

// A group's header cannot be deleted by the button. The blocks inside a group have no line of
// their own, so removing the header would leave them without one in the list.
void tape_IsPlayable(const TapeBlock *block) {
    if (!block) return;
    if (block->kind == 0x21)
        DisableWidget(tape_delete);
    else
        EnableWidget(tape_delete);
    EnableWidget(tape_play);
    tape_IsPlayableV(block);
}

void tape_IsPlayableV(const TapeBlock *block) {
    if (!block) return;
    if (Viewable(block))
        EnableWidget(tape_view);
    else
        DisableWidget(tape_view);
}

void EnsureVisibleAndSelect(int position) {
    if (position < 1) return; // a block without a line
    const int top = TapeListTop(), visible = TapeListVisible();
    if (position < top)
        TapeListSetTop(position);
    else if (position >= top + visible)
        TapeListSetTop(position - visible + 1);
    TapeListSelect(position);
}

// ---- The window's operations on the store -------------------------------

void TapeListSelected(int position) {
    // Nothing is playing or paused, so the selection may move the current block. All buttons go
    // off first and tape_IsPlayable turns on those that suit the block; Stop and Pause stay off.
    if (!tape_deck.paused && tape_deck.pos >= tape_deck.len) {
        DisableWidget(tape_delete);
        DisableWidget(tape_view);
        DisableWidget(tape_play);
        DisableWidget(tape_stop);
        DisableWidget(tape_pause);
        if (position > 0) {
            tape_store.current = FindTapeByPosition(position);
            tape_IsPlayable(tape_store.current);
            EnsureVisibleAndSelect(position);
        } else {
            tape_store.current = nullptr;
        }
        return;
    }
    // Playing or paused: the current block stays.
    TapeBlock *block = position > 0 ? FindTapeByPosition(position) : nullptr;
    if (block)
        tape_IsPlayableV(block);
    else
        DisableWidget(tape_view);
}

// Removes line `position`: the lines below move up one.
static void RemoveLine(int position) {
    if (position < 1) return;
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        if (p->list_position > position) p->list_position--;
    TapeListDelete(position);
    tape_store.list_lines--;
}

// A block without a line still becomes current; only the scrolling and selecting are skipped.
static void MakeCurrent(TapeBlock *block) {
    if (!block) return;
    EnsureVisibleAndSelect(block->list_position);
    tape_IsPlayable(block);
    tape_store.current = block;
}

void TapeDeleteBlock(TapeBlock *block) {
    if (!tape_store.first || !block) return;
    TapeBlock *parent = TapeFindParent(block);
    // TapeFindParent gives null both for the first block and for a stranger; this tells them apart
    // before anything is changed.
    if (!parent && block != tape_store.first) return; // not in the store
    // The only block left: FreeTape also resets the deck and disables the buttons.
    if (block == tape_store.first && !block->next) {
        FreeTape();
        return;
    }
    // The block is about to be freed, so no other pointer may keep its address.
    if (tape_deck.run_last == block) tape_deck.run_last = nullptr;
    if (tape_store.to_delete == block) tape_store.to_delete = nullptr;
    // Saved now because two of the branches free the block before its line is removed.
    const int position = block->list_position;
    if (block == tape_store.first) {
        tape_store.first = block->next;
        FreeBlock(block);
        RemoveLine(position);
        MakeCurrent(tape_store.first);
    } else if (block->next) {
        TapeBlock *successor = block->next;
        // Unlinked before RemoveLine walks the list, so only the remaining blocks are renumbered;
        // the successor takes over the deleted block's line number if both had lines.
        parent->next = successor;
        RemoveLine(position);
        MakeCurrent(successor);
        FreeBlock(block);
    } else {
        parent->next = nullptr;
        // The tail moves back to the parent, or the next AddTapeBlock would link through freed
        // memory. With no successor, the first block becomes current.
        tape_store.last = parent;
        FreeBlock(block);
        RemoveLine(position);
        MakeCurrent(tape_store.first);
    }
}

void tape_deleteF(void *, void *, void *) {
    // The confirmation callback takes no arguments, so the block is handed over in to_delete. If
    // it is deleted meanwhile, the pointer is cleared and the confirmation does nothing.
    tape_store.to_delete = tape_store.current;
    if (!tape_store.to_delete) return;
    // The text cannot be cut: at most 31 characters of label, 255 of details and 44 of fixed
    // wording make 330.
    char label[32], text[400];
    snprintf(label, sizeof label, "%s", Description(tape_store.to_delete->kind));
    const char *details =
        Details(tape_store.to_delete->kind, tape_store.to_delete->params_length, tape_store.to_delete->params,
                tape_store.to_delete->length, tape_store.to_delete->data);
    snprintf(text, sizeof text, "This will delete block <%s - %s>. Are you sure ?", label, details);
    MessageBoxOkCan(tape_deleteF_Confirmed, nullptr, text);
}

void tape_deleteF_Confirmed() { TapeDeleteBlock(tape_store.to_delete); }

// Each text returned is a separate allocation the caller frees, but a group's title points to a
// static buffer that the next group overwrites. For other kinds title is left unset.
char *TapeViewText(const TapeBlock *block, const char **title) {
    static char group_name[256];
    if (!block) return nullptr;
    switch (block->kind) {
    case 0x32: *title = "Archive Info"; return tape_GAInfo(block->data, block->length);
    // Each hardware entry takes three bytes. The result is duplicated because tape_hinfo returns a
    // shared text.
    case 0x33: *title = "Hardware Type"; return strdup(tape_hinfo(block->length / 3, block->data));
    case 0x21: {
        size_t n = block->length < 255 ? size_t(block->length) : 255;
        memcpy(group_name, block->data, n);
        group_name[n] = 0;
        *title = group_name;
        size_t used = 0;
        texts.group_text[0] = 0;
        // Lists the blocks up to the first Group End, or to the end of the tape if there is none.
        // Details reuses its buffer, so each line is written out before the next block is asked
        // for.
        for (const TapeBlock *p = block->next; p && p->kind != 0x22; p = p->next) {
            const char *details = Details(p->kind, p->params_length, p->params, p->length, p->data);
            int w = snprintf(texts.group_text + used, sizeof texts.group_text - used, "%-12s %8d %s\n",
                             Description(p->kind), p->length, details);
            if (w < 0) break;
            used += size_t(w);
            // snprintf returns the length it wanted, not what fitted, so used may pass the end of
            // the buffer. It is pulled back to the last byte, which holds the closing zero.
            if (used >= sizeof texts.group_text - 1) {
                used = sizeof texts.group_text - 1;
                break;
            }
        }
        // Drops the last line's newline, so the text does not end in an empty line.
        if (used && texts.group_text[used - 1] == '\n') used--;
        texts.group_text[used] = 0;
        return strdup(texts.group_text);
    }
    }
    return nullptr;
}

// The store as at start-up: no blocks, the signal and every work area
// empty (tests; FreeTape also tells the tape window).
void TapeStoreReset() {
    // Must come before the assignment below, which would lose the only pointers to the blocks.
    FreeTape();
    tape_store = TapeStore{};
    memset(tape_signal, 0, sizeof tape_signal);
    // Needed although FreeTape clears them too, because it returns early when the store has no
    // blocks.
    tape_deck.pos = tape_deck.len = 0;
    // Clears the calling thread's work area only.
    rom_summary = SummaryWork{};
    texts = StoreTexts{};
}
