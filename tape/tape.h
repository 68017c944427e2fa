// The virtual tape: a list of blocks of the TZX kinds whatever file they came
// from, the readers that fill it (TAP, TZX, WAV), the one-bit 44100 Hz signal
// synthesised from it, and its playback in step with the emulated T-states
// with the ROM load and save traps. The tape window's list is mirrored
// through the seam of core/ui.h; the window itself is not here.
// Not here: the TAP/TZX/WAV writers (tape/writers.h), the MIC captures and the
// pulse decoder (tape/capture.h), the real-tape capture.
// Ways in: ReadTAP/ReadTZX/ReadWAV or OpenTapeFile (load), tapeF (after
// every processor run) and TapeTStatesToNextTick (the run's deadline),
// TapeEarLevel, TapeIsPlaying and TapeStatus (the core's queries), the traps (TapeLoadTrap, TapeTrapAllowed,
// TapeTrapLoadBytes, TapeTrapSave), tape_playF/tape_pauseF/tape_stopF
// (buttons).
#pragma once
#include <cstdint>

// ---- Signal buffers -----------------------------------------------------

constexpr uint32_t TAPE_BUFFER_BYTES = 20 * 1024 * 1024;
constexpr uint32_t TAPE_SAMPLES = TAPE_BUFFER_BYTES * 8; // 167,772,160, a little over 63 minutes
constexpr int TAPE_RATE = 44100;                         // samples a second
constexpr int TAPE_CLOCK = 3500000;                      // T-states a second

// One sample a bit, the first sample of a byte in its most significant bit.
inline int b2bget(const unsigned char *buffer, uint32_t n) { return (buffer[n >> 3] >> (7 - (n & 7))) & 1; }
void b2bset(unsigned char *buffer, uint32_t n, int value);

// The EAR input (1 = high): the sample under the head, or the real tape's
// sample while Direct Tape is on.
int TapeEarLevel();

// ---- Blocks -------------------------------------------------------------

struct TapeBlock {
    uint8_t kind;           // TZX block ID
    int32_t length;         // bytes of data
    uint32_t params_length; // bytes of params
    void *params;           // parameter record, layout by kind (below)
    uint8_t *data;
    int32_t list_position; // line in the tape list from 1; 0 = no line (inside a group)
    TapeBlock *next;
};

// Parameter records, fields in file order and packed as in the file; a
// 24-bit length is three bytes, least significant first.
// 0x10: a standard-speed block.
struct __attribute__((packed)) RomBlockParams {
    uint16_t pause;  // ms after the block
    uint16_t length; // bytes of the block: flag, payload, checksum
};
// 0x11: a turbo-speed block; pulses in T-states.
struct __attribute__((packed)) TurboBlockParams {
    uint16_t pilot, sync1, sync2, zero, one;
    uint16_t pilot_count;
    uint8_t used;   // bits used in the last byte
    uint16_t pause; // ms
    uint8_t data_length[3];
};
// 0x12: a pure tone.
struct __attribute__((packed)) PureToneParams {
    uint16_t pulse; // T-states
    uint16_t count;
};
// 0x14: pure data; pulses in T-states.
struct __attribute__((packed)) PureDataParams {
    uint16_t zero, one;
    uint8_t used;
    uint16_t pause;
    uint8_t data_length[3];
};
// 0x15: a direct recording.
struct __attribute__((packed)) DirectRecParams {
    uint16_t tstates_per_sample; // 79 or 158
    uint16_t pause;
    uint8_t used; // samples used in the last byte
    uint8_t data_length[3];
};
static_assert(sizeof(TurboBlockParams) == 18 && sizeof(PureDataParams) == 10 && sizeof(DirectRecParams) == 8,
              "parameter records are laid out as in the file");
// 0x20 pause (u16 ms, 0 = stop the tape), 0x23 jump (s16 blocks), 0x24 loop
// start (u16 repetitions), 0x35 custom info (16 characters), 0x5A version
// (major, minor): the bare values.

inline uint32_t Get24(const uint8_t *b) { return b[0] | b[1] << 8 | uint32_t(b[2]) << 16; }
inline void Set24(uint8_t *b, uint32_t v) {
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
}

// The first block (none when no tape is loaded), and the block playback or
// the trap takes next, whose line is selected.
TapeBlock *TapeFirstBlock();
TapeBlock *TapeCurrentBlock();

void AddTapeBlock(const char *name, uint8_t kind, int32_t length, const void *data, uint32_t params_length,
                  const void *params, int listed);
const char *Description(uint8_t kind);
const char *Details(uint8_t kind, uint32_t params_length, const void *params, int32_t length,
                    const uint8_t *data);
const char *Info();
const char *Crc_Info();
void FreeTape(void *w = nullptr, void *client = nullptr, void *call = nullptr);
int GetTapePos(TapeBlock *block);
TapeBlock *FindTapeByPosition(int position);
TapeBlock *TapeFindParent(TapeBlock *block); // none for the first block or a stranger
int IsSkippedTapeBlock(const TapeBlock *block);
int IsStandardRomBlock(const TapeBlock *block);
int AllBlocksAreRomBlocks();
int TapeWritableAsWav();
void tape_IsPlayable(const TapeBlock *block);
void tape_IsPlayableV(const TapeBlock *block);
void EnsureVisibleAndSelect(int position);

// A block's parameter record as a value; fields the record lacks are 0.
template <class P> P TapeParams(const TapeBlock *block) {
    P p{};
    const uint32_t n = block->params_length < sizeof p ? block->params_length : uint32_t(sizeof p);
    const uint8_t *src = static_cast<const uint8_t *>(block->params);
    uint8_t *dst = reinterpret_cast<uint8_t *>(&p);
    for (uint32_t i = 0; i < n; i++)
        dst[i] = src[i];
    return p;
}
uint16_t TapeParam16(const TapeBlock *block); // the first u16 of params (pause, jump, repetitions)

// ---- Readers ------------------------------------------------------------

int ReadTAP(const char *path);
int ReadTZX(const char *path);
int ReadWAV(const char *path);
// The reader by the file's extension, as " Load image " picks it. Returns 1
// with a warning ("Directory selected !", "Unknown file type !") and reads
// nothing, else the reader's result.
int OpenTapeFile(const char *path, const char **warning);
// Texts of an archive-info body of `length` bytes (newly allocated, the
// caller frees them) and of hardware entries (in hardware_info_text).
char *tape_GAInfo(const uint8_t *body, int32_t length);
char *tape_GAInfo1st(const uint8_t *body, int32_t length);
const char *tape_hinfo(int count, const uint8_t *entries);
// The 1.13 name of a hardware pair, none when the table lacks it.
const char *TzxHardwareName(int type, int id);

// ---- Signal -------------------------------------------------------------

// Appends the block's samples at *position. 0 after a signal block, -1 for
// structure and informational blocks.
int Fill(unsigned char *buffer, uint32_t *position, const TapeBlock *block);
// Synthesises the run that starts at tape_next. A run whose first block is
// a standard ROM block is one the load trap may take, unless no_trap.
void tapeFill_tape(int no_trap);
// The playing run's standard block while the trap may still take it (the
// ROM came to it before its closing pause), else none.
TapeBlock *TapeRunTakeable();
// 1 when only silence is left of the playing run.
int TapeRunQuiet();
// The signal stops where it is heard: what follows carries on from the
// level under the head, and a pause after it goes low at once.
void TapeSignalCut();
// The start of the tape: the level is low.
void TapeSignalRewind();
// Every block of the store once, in store order, into `buffer` from sample
// 0 as from the start of the tape (the WAV writer's signal): groups, loops
// and jumps are not followed. The playing run is left as it was. Returns
// the number of samples.
uint32_t FillWholeTape(unsigned char *buffer);
// Tests: each part of the deck as at start-up, and the whole deck (store,
// signal, playback, captures) in one call.
void TapeStoreReset();
void TapeSignalReset();
void TapeReset();

// ---- Playback -----------------------------------------------------------

// ROM traps on. A setting the configuration table binds by its address.
// The ROM traps on (1) or off (0); the configuration's table reads the
// setting through the storage pointer.
int TapeTraps();
void SetTapeTraps(int on);
int *TapeTrapsStorage();

// The deck: the playback position in the signal, the level synthesis goes
// on from, play/pause, the tick's countdown, the Direct Tape input, and the
// T-states the MIC capture has yet to record.
constexpr uint32_t DIRECT_TAPE_SAMPLES = 882; // a frame of Direct Tape input at 44,100 a second

struct TapeDeck {
    uint32_t pos = 0;              // sample under the head (tape_pos)
    uint32_t len = 0;              // valid samples of the playing run (tape_len)
    uint8_t level = 0;             // level of the next pulse, kept from block to block and run to run
    uint16_t pending_pause_ms = 0; // ms a trap-loaded block still owes as silence
    int paused = 0;                // Pause was pressed (tape_paused)
    int show_status = 0;           // status line: 0 none, 1 show once, 2 show with progress (showQTape)
    uint16_t tick_countdown = 0;   // T-states to the next tick, as a signed 16-bit count (tape_rew_counter)
    TapeBlock *run_last = nullptr; // last block of the playing run
    int direct_tape = 0;           // 1 while a real tape feeds the EAR input (direct_recording)
    uint8_t direct_samples[DIRECT_TAPE_SAMPLES] = {}; // the frame of real-tape samples being played
    int direct_sample = 0;                            // the one last heard
    uint32_t direct_tape_tstates = 0;                 // T-states into that frame
    uint64_t mic_tstates = 0; // T-states the MIC capture has yet to record (it catches up when it must)
    int mic_changes = 0;      // 1 while the MIC capture holds level changes of the current run
    int direct_mic = 0;       // 1 while Direct MIC records (on the ticks)
};
// The one deck. Declared here only because tapeF, inline after every
// processor run, reads it; outside tape/ it is written by nobody.
extern TapeDeck tape_deck;

// One tape tick: every 82 or more T-states while the tape needs ticks.
void tapeTick();
// A level change the MIC capture logged in this run: recorded at once.
void MicCaptureRun(int tstates);
// Ticks are needed while a signal plays, Direct Tape feeds the EAR input or
// Direct MIC records; the MIC capture follows the T-states by itself.
inline bool TapeNeedsTicks() {
    return (tape_deck.pos < tape_deck.len && tape_deck.paused == 0) || tape_deck.direct_tape == 1 ||
           tape_deck.direct_mic != 0;
}
// After every processor run, with its T-states: the MIC capture follows
// them, and the tape ticks when the run reached its next tick.
inline void tapeF(int tstates) {
    tape_deck.mic_tstates += uint32_t(tstates);
    if (__builtin_expect(tape_deck.mic_changes, 0)) MicCaptureRun(tstates);
    if (!TapeNeedsTicks()) return;
    tape_deck.tick_countdown = uint16_t(tape_deck.tick_countdown - tstates);
    if (int16_t(tape_deck.tick_countdown) >= -2) return;
    tapeTick();
}
// The processor run's deadline: T-states to the tape's next tick (the
// instruction that reaches it ticks), or kNoTapeTick while nothing needs a
// tick: no signal playing, no Direct Tape, no Direct MIC.
constexpr int kNoTapeTick = 1 << 30;
int TapeTStatesToNextTick();
// A signal is under the head and not paused: the beeper and the AY are not
// heard meanwhile.
int TapeIsPlaying();
// Pause was pressed and neither Play nor Stop since.
int TapePaused();
// 1 while a real tape feeds the EAR input through the sound card (Direct Tape).
int DirectTapeOn();
// What the frame loop's status line shows of the tape. Reading it uses up
// a "show once" (unless the tape is paused, when the line is left alone).
struct TapeStatusLine {
    int paused;   // the line is left as it is
    int show;     // 0 nothing, 1 the icon once, 2 the icon and the progress
    uint32_t pos; // sample under the head
    uint32_t len; // samples of the playing run
};
TapeStatusLine TapeStatus();

int TapeNextNext();
// The playing run is used up: the next one starts after its last block.
// 1 when that was the end of the tape (rewound to the first block).
int TapeRunOver();
int TapeTrapAllowed();
// The load trap, before the instruction at 0x0556: 1 when it loaded (or
// passed over) a block and LD-BYTES is to return at once, 0 to run it.
int TapeLoadTrap();
// Kind of the current block, 0 when there is none.
int TapeNextKind();
// The load trap's copy: DE bytes of the current block after its flag byte
// to IX onwards, never past the block.
void TapeTrapLoadBytes(uint16_t ix, uint16_t de);
void TapeTrapSave();
void tape_SetActiveAndPause(TapeBlock *block);
void tape_playF(void *w = nullptr, void *client = nullptr, void *call = nullptr);
void tape_pauseF(void *w = nullptr, void *client = nullptr, void *call = nullptr);
void tape_stopF(void *w = nullptr, void *client = nullptr, void *call = nullptr);
void tape_loading_methodDecrease(void *w = nullptr, void *client = nullptr, void *call = nullptr);
void tape_loading_methodIncrease(void *w = nullptr, void *client = nullptr, void *call = nullptr);
// Shows the loading method in tape_q.
void tape_ShowLoadingMethod();

// ---- What the tape window's callbacks call ------------------------------

// A line of the list was selected (0: none).
void TapeListSelected(int position);
void TapeDeleteBlock(TapeBlock *block);
void tape_deleteF(void *w = nullptr, void *client = nullptr, void *call = nullptr);
void tape_deleteF_Confirmed();
// The text View shows for a block and the dialog's title; none for a kind
// that has no view. The caller frees the text.
char *TapeViewText(const TapeBlock *block, const char **title);

// ---- The real-tape input (tape/realtape.h) ---------------------------------

// Reads the next 882 samples of the real tape.
void tape_DirectRecordingRead();
