// Trainers: the POK text both ways, the order of the store (newest first),
// the bank and address rules, pokes into RAM banks whether paged in or not,
// and the editor's buttons with their refusals, through the headless lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "poke/poke.h"
#include "poke/poke_editor.h"
#include "poke/poke_ui.h"
#include "support/test_support.h"
#include "tools/ui_headless.h"
#include "tools/ui_headless_msgbox.h"
#include "tools/ui_headless_poke.h"

namespace {

std::string ReadText(const std::string &path) {
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "(missing)";
    int c;
    while ((c = fgetc(f)) != EOF)
        text += char(c);
    fclose(f);
    return text;
}

void WriteText(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::vector<std::string> Files(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The message boxes asked for since the last clear, "Kind text" each.
std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const std::string &line : UiLog())
        if (line.rfind("MessageBox", 0) == 0 || line.rfind("AskPokeValue", 0) == 0) boxes.push_back(line);
    return boxes;
}

std::string LastBox() { return Boxes().empty() ? "(none)" : Boxes().back(); }

const std::vector<std::string> &TrainerLines() { return HeadlessListOf(TrainerListWidget()).lines; }
const std::vector<std::string> &PokeLines() { return HeadlessListOf(PokeListWidget()).lines; }

// The store as text: "name: bank/address/value/original ..." per trainer,
// top first, with a check that every position is its place in the list.
std::string StoreText() {
    std::string s;
    int tpos = 1;
    for (Trainer *t = FirstTrainer(); t; t = t->next, tpos++) {
        EXPECT_EQ(t->position, tpos) << t->name;
        s += std::string(t->name) + ":";
        int ppos = 1;
        for (Poke *p = t->pokes; p; p = p->next, ppos++) {
            EXPECT_EQ(p->position, ppos) << t->name;
            s += " " + std::to_string(p->bank) + "/" + std::to_string(p->address) + "/" + std::to_string(p->value) +
                 "/" + std::to_string(p->original);
        }
        s += ";";
    }
    return s;
}

class Trainers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(BootModel("128"), 0);
        ResetTrainerStore();
        HeadlessPokeReset();
        headless_overwrite_answer = OverwriteAnswer::Cancel;
        headless_answer_yes = false;
        char tmpl[] = "/tmp/morvelin-poke-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        UiLog().clear();
    }
    void TearDown() override {
        ResetTrainerStore();
        HeadlessPokeReset();
        if (!dir.empty()) system(("rm -rf '" + dir + "'").c_str());
    }
    std::string Path(const char *name) { return dir + "/" + name; }
    // Loads a POK text into an empty store; the result of LoadPok.
    int Load(const std::string &text) {
        WriteText(Path("in.pok"), text);
        ClearAllTrainers();
        return LoadPok(Path("in.pok").c_str());
    }
    void SelectTrainer(int line) {
        HeadlessListSelect(TrainerListWidget(), line);
        TrainerSelectionChanged();
    }
    std::string dir;
};

// ---- The file ------------------------------------------------------------

TEST_F(Trainers, SaveWritesPaddedNamesMThenZAndSkipsEmptyTrainers) {
    Trainer *t = AddTrainer("Lives");
    AddPOKE(t, 8, 35899, 0, 53, 0);  // written second
    AddPOKE(t, 3, 49152, 256, 7, 0); // newest: written first
    AddTrainer("Empty");             // top of the list, no pokes
    testing::internal::CaptureStdout();
    ASSERT_EQ(SavePok(Path("out.pok").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Because trainer Empty contains no POKEs it can't be saved.\n");
    EXPECT_EQ(ReadText(Path("out.pok")), "NLives" + std::string(25, ' ') +
                                             "\r\n"
                                             "M  3 49152 256   7\r\n"
                                             "Z  8 35899   0  53\r\n"
                                             "Y");
    EXPECT_EQ(Files(dir), std::vector<std::string>{"out.pok"}) << "no temporary left beside it";

    ResetTrainerStore();
    ASSERT_EQ(LoadPok(Path("out.pok").c_str()), 0);
    EXPECT_EQ(StoreText(), "Lives: 8/35899/0/53 3/49152/256/7;") << "names lose their padding; order reverses";
}

TEST_F(Trainers, LoadingAndSavingReversesTrainersAndPokes) {
    ASSERT_EQ(Load("NFirst\r\nM8 30000 1 0\r\nZ8 30001 2 0\r\nnsecond\nz 8 30002 3 0\nY"), 0);
    EXPECT_EQ(StoreText(), "second: 8/30002/3/0;First: 8/30001/2/0 8/30000/1/0;");
    EXPECT_EQ(TrainerLines(), (std::vector<std::string>{"second", "First"}));
    EXPECT_TRUE(PokeLines().empty()) << "loading shows no pokes";
    ASSERT_EQ(SavePok(Path("again.pok").c_str()), 0);
    ASSERT_EQ(Load(ReadText(Path("again.pok"))), 0);
    EXPECT_EQ(StoreText(), "First: 8/30000/1/0 8/30001/2/0;second: 8/30002/3/0;");
}

TEST_F(Trainers, LoadRulesAndFormatErrors) {
    const std::string kFormat = "MessageBoxErr LoadPok :  Unknown file format : ";
    struct Case {
        const char *text;
        const char *store; // what the store holds afterwards
        std::string box;   // "" = no box
    } cases[] = {
        {"NA\nM8 23456 1 2\nY", "A: 8/23456/1/2;", ""},   // bank 8 ignores paging
        {"NA\nM2 49152 1 2\nY", "A: 2/49152/1/2;", ""},   // bank 2 reaches 0xC000 too
        {"NA\nM5 16384 256 0", "A: 5/16384/256/0;", ""}, // value 256; end of file acts as Y
        {"NA\nM9 65535 0 255\nY", "A: 9/65535/0/255;", ""},
        {"NA\nM0 32768 1 2\nY", "A:;",
         kFormat + "Improper using of memory bank and address. While bank==0,1,3,4,6,7 address must be >= 49152."},
        {"NA\nM5 40000 1 2\nY", "A:;",
         kFormat + "Improper using of memory bank and address. While bank==5 address must be < 32768 or >= 49152."},
        {"NA\nM2 16384 1 2\nY", "A:;",
         kFormat + "Improper using of memory bank and address. While bank==2 address must be >= 32768."},
        {"NA\nM-1 50000 1 2\nY", "A:;", kFormat + "Invalid value of memory bank. Must be 0-8."},
        {"NA\nM8 16383 1 2\nY", "A:;", kFormat + "Invalid value of address. Must be 16384-65535."},
        {"NA\nM8 99999999999 1 2\nY", "A:;", kFormat + "Invalid value of address. Must be 16384-65535."},
        {"NA\nM8 20000 257 2\nY", "A:;", kFormat + "Invalid poke value. Must be 0-256."},
        {"NA\nM8 20000 -1 2\nY", "A:;", kFormat + "Invalid poke value. Must be 0-256."},
        {"NA\nM8 20000 1 256\nY", "A:;", kFormat + "Invalid poke original value. Must be 0-255."},
        {"N1234567890123456789012345678901\nY", "", kFormat + "strlen(TRAINER_NAME)=31. Must be <= 30"},
        {"N123456789012345678901234567890\nY", "123456789012345678901234567890:;", ""},
        {"NA\nM8 20000 1\nY", "A:;", kFormat + "Content of the line unknown."},
        {"NA\nM8 20000 1 2 junk\nY", "A:;", kFormat + "Content of the line unknown."},
        {"NA\nX\nY", "A:;", kFormat + "Content of the line unknown."},
        {"M8 20000 1 2\nY", "", kFormat + "POKE line before any trainer line."},
        // What was read before an error stays.
        {"NA\nM8 20000 1 2\nNB\nM8 20000 1 300\nY", "B:;A: 8/20000/1/2;",
         kFormat + "Invalid poke original value. Must be 0-255."},
        // A bank above 255 stays "as the address maps", never wraps to bank 2.
        {"NA\nM258 16384 1 2\nY", "A: 255/16384/1/2;", ""},
        {"NA   \r\n\r\n  m 8 20000 1 2 \r\nY trailing ignored", "A: 8/20000/1/2;", ""},
    };
    for (const Case &c : cases) {
        UiLog().clear();
        int result = Load(c.text);
        EXPECT_EQ(StoreText(), c.store) << c.text;
        EXPECT_EQ(result, c.box.empty() ? 0 : -1) << c.text;
        EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}) << c.text;
    }
}

TEST_F(Trainers, UnreadableFilesAreRefusedWithTheirMessage) {
    EXPECT_EQ(LoadPok(dir.c_str()), -1);
    EXPECT_EQ(LastBox(), "MessageBoxErr LoadPok : can't open " + dir + " for read.");
    WriteText(Path("big.pok"), std::string(size_t(POK_MAX_FILE) + 1, 'N'));
    EXPECT_EQ(LoadPok(Path("big.pok").c_str()), -1);
    EXPECT_EQ(LastBox(), "MessageBoxErr LoadPok : " + Path("big.pok") + " is too big for a POK file.");
    EXPECT_EQ(FirstTrainer(), nullptr);
}

TEST_F(Trainers, AFailedSaveSaysSoAndKeepsTheOldFile) {
    AddPOKE(AddTrainer("A"), 8, 20000, 1, 0, 0);
    std::string missing = Path("no/such/dir.pok");
    EXPECT_EQ(SavePok(missing.c_str()), -1);
    EXPECT_EQ(LastBox(), "MessageBoxErr Can't open " + missing + " for writing.");
    // A full file system: the old file survives.
    if (getuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string small = Path("small");
    mkdir(small.c_str(), 0700);
    if (system(("mount -t tmpfs -o size=4k tmpfs '" + small + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string target = small + "/t.pok";
    WriteText(target, "old");
    WriteText(small + "/filler", std::string(4096, 'x'));
    for (int i = 0; i < 200; i++)
        AddPOKE(FirstTrainer(), 8, 20000 + i, 1, 0, 0);
    UiLog().clear();
    int result = SavePok(target.c_str());
    std::string after = ReadText(target);
    system(("umount '" + small + "'").c_str());
    EXPECT_EQ(result, -1);
    EXPECT_EQ(after, "old");
    EXPECT_EQ(LastBox().rfind("MessageBoxErr Can't", 0), 0u) << LastBox();
}

// ---- The store -------------------------------------------------------------

TEST_F(Trainers, NewestFirstWithPositionsAndLines) {
    Trainer *a = AddTrainer("A");
    Trainer *b = AddTrainer("B");
    AddTrainer("a name longer than thirty characters");
    EXPECT_EQ(TrainerLines(), (std::vector<std::string>{"a name longer than thirty char", "B", "A"}));
    EXPECT_EQ(FindTrainer(2), b);
    testing::internal::CaptureStdout();
    EXPECT_EQ(FindTrainer(4), nullptr);
    EXPECT_EQ(FindPoke(a->pokes, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FindTrainer failed. This is bug. Report it.\nFindPoke failed. This is bug. Report it.\n");

    AddPOKE(b, 0, 49152, 1, 2, 1);
    AddPOKE(b, 9, 16384, 256, 255, 1);
    EXPECT_EQ(PokeLines(), (std::vector<std::string>{" 9 16384 256 255", " 0 49152   1   2"}));
    Poke *newest = b->pokes;
    EXPECT_EQ(DeletePokeFromRAM(a, newest), nullptr) << "not in A's list";
    EXPECT_EQ(LastBox(), "MessageBoxErr DeletePokeFromRAM : pp==NULL. This is bug. Report it.");
    EXPECT_EQ(b->pokes, newest) << "nothing changed";
    Poke *next = DeletePokeFromRAM(b, newest);
    DecrementPokesPosition(next);
    EXPECT_EQ(StoreText(), "a name longer than thirty char:;B: 0/49152/1/2;A:;");
    DeleteTrainer(b);
    EXPECT_EQ(StoreText(), "a name longer than thirty char:;A:;");
}

TEST(PokeRules, FirstBrokenRuleInOrder) {
    struct Case {
        int bank, address, value, original;
        const char *rule; // null: accepted
    } cases[] = {
        {-1, 0, 999, 999, "Invalid value of memory bank. Must be 0-8."}, // bank first
        {0, 16383, 999, 999, "Invalid value of address. Must be 16384-65535."},
        {0, 65536, 0, 0, "Invalid value of address. Must be 16384-65535."},
        {0, 49152, 257, 999, "Invalid poke value. Must be 0-256."},
        {0, 49152, 256, -1, "Invalid poke original value. Must be 0-255."},
        {8, 16384, 256, 255, nullptr},
        {200, 23456, 0, 0, nullptr},
        {2, 32767, 0, 0, "Improper using of memory bank and address. While bank==2 address must be >= 32768."},
        {2, 32768, 0, 0, nullptr},
        {5, 32767, 0, 0, nullptr},
        {5, 32768, 0, 0,
         "Improper using of memory bank and address. While bank==5 address must be < 32768 or >= 49152."},
        {5, 49151, 0, 0,
         "Improper using of memory bank and address. While bank==5 address must be < 32768 or >= 49152."},
        {5, 49152, 0, 0, nullptr},
        {7, 49151, 0, 0,
         "Improper using of memory bank and address. While bank==0,1,3,4,6,7 address must be >= 49152."},
        {7, 49152, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        const char *got = CheckBankAddrValueOld(c.bank, c.address, c.value, c.original);
        EXPECT_STREQ(got, c.rule) << c.bank << " " << c.address << " " << c.value << " " << c.original;
    }
}

TEST(PokeFields, IntegerLiterals) {
    struct Case {
        const char *text;
        int value;
    } cases[] = {{"0x9", 9}, {"0100", 64}, {"010", 8}, {"255", 255}, {"-3", -3}, {"abc", 0},
                 {"", 0},    {" 12", 12}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const Case &c : cases)
        EXPECT_EQ(ReadFieldNumber(c.text), c.value) << c.text;
}

// ---- Pokes into the machine ------------------------------------------------

TEST_F(Trainers, PokesReachTheirBankWhetherPagedOrNot) {
    Port7ffdOut(0); // bank 0 at 0xC000
    RAM3[0] = 0x11;
    RAM0[0] = 0x22;
    Trainer *t = AddTrainer("Banks");
    Poke *p3 = AddPOKE(t, 3, 49152, 0x99, 0x11, 0);
    ApplyPoke1(p3);
    EXPECT_EQ(RAM3[0], 0x99);
    EXPECT_EQ(RAM0[0], 0x22) << "bank 0, paged in, untouched";
    EXPECT_EQ(ReadByte(49152), 0x22);
    Port7ffdOut(3);
    EXPECT_EQ(ReadByte(49152), 0x99) << "bank 3 paged in shows the poke";
    RemovePoke(p3);
    EXPECT_EQ(ReadByte(49152), 0x11) << "removing writes the original back";

    struct Case {
        int bank, address;
        uint8_t *cell; // where the byte must land
    } cases[] = {
        {5, 16384, ram_4000_bfff + 0x4000}, {5, 49152 + 7, RAM5 + 7},    {2, 32768, ram_4000_bfff + 0x8000},
        {2, 49152 + 9, RAM2 + 9},   {7, 65535, RAM7 + 0x3FFF},   {1, 49152, RAM1},
        {8, 49152 + 5, RAM3 + 5},   {8, 23456, ram_4000_bfff + 23456}, // bank 8: through the paging (bank 3 now)
    };
    for (const Case &c : cases) {
        Poke *p = AddPOKE(t, c.bank, c.address, 0x1A5, 0x3C, 0);
        ApplyPoke1(p);
        EXPECT_EQ(*c.cell, 0xA5) << "bank " << c.bank << " at " << c.address << ": low 8 bits of the value";
        EXPECT_EQ(ReadPokeTarget(c.bank, uint16_t(c.address)), 0xA5);
        RemovePoke(p);
        EXPECT_EQ(*c.cell, 0x3C) << "bank " << c.bank << " at " << c.address;
    }
}

TEST_F(Trainers, IncrementalDrawingSeesPokesIntoTheShownScreen) {
    XLib = 1;
    Port7ffdOut(0x08 | 0); // bank 7 shown, bank 0 paged
    Trainer *t = AddTrainer("Screens");
    long pixels = headless_draw8_calls, attributes = headless_draw64_calls;
    ApplyPoke1(AddPOKE(t, 7, 49152, 0xFF, 0, 0));      // bank 7's bitmap
    ApplyPoke1(AddPOKE(t, 7, 49152 + 6144, 0x38, 0, 0)); // bank 7's attributes
    ApplyPoke1(AddPOKE(t, 5, 16384, 0xFF, 0, 0));      // bank 5, not shown now
    XLib = 0;
    EXPECT_EQ(headless_draw8_calls - pixels, 1);
    EXPECT_EQ(headless_draw64_calls - attributes, 1);
    EXPECT_EQ(RAM7[0], 0xFF);
}

TEST_F(Trainers, ValueQuestionForPokesOf256) {
    Port7ffdOut(0);
    Trainer *t = AddTrainer("Ask");
    Poke *p = AddPOKE(t, 4, 50000, 256, 0, 0);
    ApplyPoke(p, t);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"AskPokeValue Ask : POKE 50000,"}) << "Cancel writes nothing";
    EXPECT_EQ(RAM4[50000 - 49152], 0);
    struct Case {
        const char *text;
        int byte;        // -1: refused
    } cases[] = {{"0x2a", 0x2A}, {"0100", 64}, {"255", 255}, {"256", -1}, {"-1", -1}};
    for (const Case &c : cases) {
        UiLog().clear();
        headless_poke_value_answer = c.text;
        RAM4[50000 - 49152] = 7;
        ApplyPoke(p, t);
        EXPECT_EQ(RAM4[50000 - 49152], c.byte < 0 ? 7 : c.byte) << c.text;
        if (c.byte < 0) {
            EXPECT_EQ(LastBox(), "MessageBoxErr Invalid value entered. Must be >=0 and <=255.");
        }
        EXPECT_EQ(p->value, 256) << "the store keeps asking";
    }
}

TEST_F(Trainers, ApplyingWhileTheMachineRuns) {
    ASSERT_EQ(Load("NRunning\nM3 49152 123 0\nZ8 49153 45 0\nY"), 0);
    Port7ffdOut(0);
    uint8_t frames = ReadByte(23672); // FRAMES, counted by the ROM's interrupt
    for (int i = 0; i < 50; i++)
        timerfunc();
    ASSERT_NE(ReadByte(23672), frames) << "the machine runs";
    uint8_t bank0[2] = {RAM0[0], RAM0[1]};
    SelectTrainer(1);
    ApplySelectedTrainer();
    for (int i = 0; i < 5; i++)
        timerfunc();
    EXPECT_EQ(RAM3[0], 123);
    EXPECT_EQ(RAM0[0], bank0[0]) << "bank 0 is paged in, bank 3 was meant";
    EXPECT_EQ(RAM0[1], 45) << "bank 8 wrote through the current paging";
    CheckOriginalValues();
    EXPECT_EQ(LastBox(), "MessageBoxInfo No problems found.") << "originals of 0 are never compared";
    RemoveSelectedTrainer();
    EXPECT_EQ(RAM3[0], 0);
}

// ---- The editor ---------------------------------------------------------------

TEST_F(Trainers, ButtonsRefuseWithoutASelection) {
    PokeFields fields{"8", "30000", "1", "0"};
    struct Case {
        void (*press)();
        const char *message;
    } cases[] = {
        {[] { TrainerToEdit(); }, "No trainer(s) selected. Please select trainer for editing."},
        {[] { RenameSelectedTrainer("x"); }, "No trainer(s) selected. Please select trainer for editing."},
        {DeleteSelectedTrainer, "No trainers seleceted. Nothing to delete."},
        {ApplySelectedTrainer, "Nothing to apply. No trainer(s) selected."},
        {RemoveSelectedTrainer, "Nothing to remove. No trainer(s) selected."},
        {[] { CanAddPoke(); }, "Can't add POKE. Please select trainer for POKE."},
        {[] { PokeToEdit(); }, "Nothing to edit. Please select POKE for editing."},
        {DeleteSelectedPoke, "Nothing to delete. Please select POKE for deleting."},
        {ApplySelectedPoke, "Can't apply POKE. Please select POKE from POKEs list."},
        {RemoveSelectedPoke, "Nothing to remove. Please select POKE from POKEs list."},
    };
    AddTrainer("Unselected");
    for (const Case &c : cases) {
        UiLog().clear();
        c.press();
        EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("MessageBoxErr ") + c.message}) << c.message;
    }
    UiLog().clear();
    EXPECT_EQ(AddPokeFromFields(fields, 0), -1);
    EXPECT_EQ(AddPokeFromFields(fields, 1), -1);
    EXPECT_EQ(EditPokeFromFields(fields, 0), -1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "MessageBoxErr Can't add POKE. Please select trainer for POKE.",
                           "MessageBoxErr Can't apply POKE. Please select trainer for POKE.",
                           "MessageBoxErr Unable to change POKE values. Please select trainer for POKE.",
                       }));
    // The bank and address rules come before the selection.
    UiLog().clear();
    EXPECT_EQ(AddPokeFromFields(PokeFields{"2", "16384", "1", "0"}, 0), -1);
    EXPECT_EQ(LastBox(),
              "MessageBoxErr Improper using of memory bank and address. While bank==2 address must be >= 32768.");

    // A poke selected without its trainer: the second refusal of each button.
    ResetTrainerStore();
    AddPOKE(AddTrainer("T"), 8, 30000, 1, 0, 0);
    SelectTrainer(1);
    HeadlessListSelect(PokeListWidget(), 1);
    HeadlessListSelect(TrainerListWidget(), 0);
    UiLog().clear();
    PokeToEdit();
    DeleteSelectedPoke();
    ApplySelectedPoke();
    RemoveSelectedPoke();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "MessageBoxErr Please select valid trainer.",
                           "MessageBoxErr Please select trainer.",
                           "MessageBoxErr Can't apply POKE. Please select trainer from trainers list.",
                           "MessageBoxErr Can't remove POKE. Please select trainer from trainers list.",
                       }));
    // And the Edit POKE dialog's OK with a trainer but no poke.
    SelectTrainer(1);
    UiLog().clear();
    EXPECT_EQ(EditPokeFromFields(fields, 0), -1);
    EXPECT_EQ(LastBox(), "MessageBoxErr Unable to change POKE values. Please select POKE for editing.");
}

TEST_F(Trainers, EmptyStoreRefusals) {
    ApplyAllTrainers();
    RemoveAllTrainers();
    DeleteAllTrainersAsked();
    CheckOriginalValues();
    GetOriginalValues();
    EXPECT_EQ(CanSavePokes(), 0);
    std::vector<std::string> expected(5, "MessageBoxErr No trainer(s).");
    expected.push_back("MessageBoxErr No trainers - nothing to save.");
    EXPECT_EQ(Boxes(), expected);
}

TEST_F(Trainers, EditingTrainersAndPokes) {
    AddTrainerNamed("");
    AddTrainerNamed("Lives");
    EXPECT_EQ(TrainerLines(), (std::vector<std::string>{"Lives", "Untitled"}));
    SelectTrainer(2);
    ASSERT_EQ(RenameSelectedTrainer(""), 0);
    ASSERT_EQ(RenameSelectedTrainer("Time"), 0);
    EXPECT_EQ(TrainerLines(), (std::vector<std::string>{"Lives", "Time"}));

    ASSERT_EQ(CanAddPoke(), 1);
    ASSERT_EQ(AddPokeFromFields(PokeFields{"0x9", "30000", "0100", "0"}, 0), 0);
    ASSERT_EQ(AddPokeFromFields(PokeFields{"8", "0x8000", "5", "6"}, 0), 0);
    EXPECT_EQ(PokeLines(), (std::vector<std::string>{" 8 32768   5   6", " 9 30000  64   0"}));
    EXPECT_EQ(StoreText(), "Lives:;Time: 8/32768/5/6 9/30000/64/0;");

    HeadlessListSelect(PokeListWidget(), 2);
    ASSERT_EQ(PokeToEdit(), FirstTrainer()->next->pokes->next);
    ASSERT_EQ(EditPokeFromFields(PokeFields{"3", "50000", "77", "1"}, 1), 0);
    EXPECT_EQ(PokeLines()[1], " 3 50000  77   1");
    EXPECT_EQ(RAM3[50000 - 49152], 77) << "the edit's Apply";
    int byte = -1;
    RAM3[50000 - 49152] = 42;
    ASSERT_EQ(GetOriginalForFields("3", "50000", &byte), 0);
    EXPECT_EQ(byte, 42);
    EXPECT_EQ(GetOriginalForFields("3", "40000", &byte), -1);
    EXPECT_EQ(LastBox(),
              "MessageBoxErr Improper using of memory bank and address. While bank==0,1,3,4,6,7 address must be >= 49152.");

    HeadlessListSelect(PokeListWidget(), 1);
    DeleteSelectedPoke();
    EXPECT_EQ(PokeLines(), (std::vector<std::string>{" 3 50000  77   1"}));
    EXPECT_EQ(StoreText(), "Lives:;Time: 3/50000/77/1;");
    HeadlessListSelect(PokeListWidget(), 1);
    ASSERT_EQ(AddPokeFromFields(PokeFields{"8", "30001", "256", "0"}, 1), 0);
    EXPECT_EQ(LastBox(), "AskPokeValue Time : POKE 30001,") << "\" Apply \" asks for a value of 256";

    DeleteSelectedTrainer();
    EXPECT_EQ(TrainerLines(), std::vector<std::string>{"Lives"});
    EXPECT_TRUE(PokeLines().empty());
    EXPECT_EQ(StoreText(), "Lives:;");
    headless_answer_yes = true;
    DeleteAllTrainersAsked();
    EXPECT_EQ(LastBox(), "MessageBoxOkCan This will clear all trainers. Are you sure ? -> Yes");
    EXPECT_EQ(FirstTrainer(), nullptr);
    EXPECT_TRUE(TrainerLines().empty());
}

TEST_F(Trainers, CheckOriginalValuesReportsTheFirstChangedByte) {
    Port7ffdOut(0);
    ASSERT_EQ(Load("NZero\nZ8 30000 9 0\nNChanged\nM1 49152 7 5\nZ1 49153 8 6\nY"), 0);
    RAM1[0] = 5;
    RAM1[1] = 99;
    ListDeleteAll(PokeListWidget());
    CheckOriginalValues();
    EXPECT_EQ(LastBox(), "MessageBoxInfo Changed : POKE 49153,8 - comparing failed.");
    RAM1[1] = 6;
    CheckOriginalValues();
    EXPECT_EQ(LastBox(), "MessageBoxInfo No problems found.");
}

TEST_F(Trainers, GetOriginalValuesRoundTripsThroughAPrivateFile) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    WriteText(Path("temp.pok"), "the user's own file");
    std::string tmp = Path("tmp");
    mkdir(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
    Port7ffdOut(0);
    RAM6[0] = 11;
    RAM6[1] = 22;
    Trainer *a = AddTrainer("A");
    AddPOKE(a, 6, 49152, 1, 0, 0);
    AddPOKE(a, 6, 49153, 2, 22, 0);
    AddTrainer("Nothing");
    AddPOKE(AddTrainer("B"), 8, 30000, 3, 0, 0);
    testing::internal::CaptureStdout();
    GetOriginalValues();
    std::string out = testing::internal::GetCapturedStdout();
    unsetenv("TMPDIR");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(StoreText(), "A: 6/49152/1/11 6/49153/2/22;B: 8/30000/3/" + std::to_string(ReadByte(30000)) + ";")
        << "reversed, and the trainer without pokes is gone";
    EXPECT_EQ(TrainerLines(), (std::vector<std::string>{"A", "B"}));
    EXPECT_NE(out.find("A : POKE 49152,1 : Old value chaged.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("POKE 49153"), std::string::npos) << "an unchanged original is not reported";
    EXPECT_EQ(ReadText(Path("temp.pok")), "the user's own file");
    EXPECT_TRUE(Files(tmp).empty()) << "the private file is removed";
}

TEST_F(Trainers, FileDialogAnswers) {
    const char *warning = nullptr;
    EXPECT_EQ(OpenPokFile((dir + "/").c_str(), &warning), 1);
    EXPECT_STREQ(warning, "Directory selected !");
    for (const char *name : {"/pok", "game.tap", "x.po"}) {
        warning = nullptr;
        EXPECT_EQ(OpenPokFile(name, &warning), 1) << name;
        EXPECT_STREQ(warning, "Unknown file type !") << name;
    }
    AddTrainer("stays until a load");
    EXPECT_EQ(OpenPokFile(Path("missing.pok").c_str(), &warning), -1);
    EXPECT_EQ(LastBox(), "MessageBoxErr LoadPok : can't open " + Path("missing.pok") + " for read.");
    EXPECT_EQ(StoreText(), "stays until a load:;") << "a file that cannot be read takes nothing away";
    WriteText(Path("GAME.POK"), "NLoaded\nZ8 30000 1 0\nY");
    warning = nullptr;
    EXPECT_EQ(OpenPokFile(Path("GAME.POK").c_str(), &warning), 0);
    EXPECT_EQ(warning, nullptr);
    EXPECT_EQ(StoreText(), "Loaded: 8/30000/1/0;");

    EXPECT_EQ(SavePokFile((dir + "/").c_str(), &warning), 1);
    EXPECT_STREQ(warning, "Directory selected !");
    warning = nullptr;
    EXPECT_EQ(SavePokFile(Path("new").c_str(), &warning), 0);
    EXPECT_EQ(warning, nullptr);
    EXPECT_EQ(ReadText(Path("new.pok")).substr(0, 7), "NLoaded");
    EXPECT_EQ(SavePokFile(Path("GAME.POK").c_str(), &warning), 2) << "an existing file is asked about";
    EXPECT_EQ(std::string(PokSavePath()), Path("GAME.POK"));
    EXPECT_EQ(SavePokFile(Path("new").c_str(), &warning), 2);
    EXPECT_EQ(std::string(PokSavePath()), Path("new.pok"));
    AddTrainer("More");
    AddPOKE(FirstTrainer(), 8, 30001, 2, 0, 0);
    EXPECT_EQ(SavePokChosen(), 0);
    EXPECT_EQ(ReadText(Path("new.pok")).substr(0, 5), "NMore");
}

} // namespace
