// The form program as the applicant meets it: the menu's keys and highlight, field entry, the answer
// files byte for byte, and the credit line left at Exit.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bios/bios.h"
#include "bios/data_area.h"
#include "bios/power_on.h"
#include "field_entry.h"
#include "menu.h"
#include "pc/devices/devices.h"
#include "pc_fixture.h"
#include "program.h"
#include "runtime/runtime.h"
#include "screen/text_mode.h"

namespace {

namespace fs = std::filesystem;
using bios::key::down, bios::key::up, bios::key::enter, bios::key::escape, bios::key::left,
    bios::key::backspace;

// Drives the program through scripted keys: a test queues them in host.keys, runs the menu or the
// whole program, then looks at the screen, the program's variables and the files. Keys that are
// left over, or that run out early, show that the program read a different number than expected.
class AppformTest : public ScratchDirectoryTest {
  protected:
    void SetUp() override {
        // Has to come first: freshStart deletes everything in the current directory.
        ScratchDirectoryTest::SetUp();
        freshStart();
    }
    // A new run of the program: a powered-on PC, the program's data as at its start, no files.
    void freshStart() {
        bios::powerOn();
        // These variables outlive a run within the test process, so an earlier Exit or last action
        // would otherwise carry over into the next case.
        appform::exitRequested = false;
        appform::menuAction = appform::actionSelect;
        host.keys.clear();
        for (auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    }
    // Appends, so a test can build its script from several calls in the order the program will
    // read them.
    void keys(std::initializer_list<std::uint16_t> words) { host.keys.insert(host.keys.end(), words); }
    // Gets through a whole form. The initials field has three cells and ends by itself when full,
    // so ABC needs no Enter; each remaining field gets an Enter alone. Nine fields take ABC and
    // eight Enters.
    void answers(int fields) {
        host.type("ABC");
        for (int i = 1; i < fields; ++i) keys({enter});
    }
    static std::vector<std::string> files() {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
        // A directory is listed in no set order, so the names are sorted before tests compare
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AppformTest, MenuKeysChooseTheForm) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> keys;
        const char* file; // nullptr: Exit
    };
    // The capital H has the character code 72, which is also the scan code of the Up arrow; it
    // must be taken as a plain character.
    const std::uint16_t letterX = bios::key::forCharacter('x'), letterH = bios::key::forCharacter('H');
    // A key the menu does not know repeats the last action. After Down has moved to Musician, x
    // moves on to Distro, so Enter opens bbsapp. At the start the last action is a selection, so x
    // alone opens Coder.
    const Case cases[] = {
        {"Enter on Coder", {enter}, "coderapp.ABC"},
        {"Down", {down, enter}, "musoapp.ABC"},
        {"Down twice is Distro", {down, down, enter}, "bbsapp.ABC"},
        {"Up wraps to Exit", {up, enter}, nullptr},
        {"Down wraps from Exit", {down, down, down, down, enter}, "coderapp.ABC"},
        {"Esc confirms", {escape}, "coderapp.ABC"},
        {"Esc on Exit ends", {up, escape}, nullptr},
        {"a first unknown key selects", {letterX}, "coderapp.ABC"},
        {"H is not an arrow", {letterH}, "coderapp.ABC"},
        {"unknown key after an arrow moves again", {down, letterX, enter}, "bbsapp.ABC"},
        {"an unknown extended key too", {down, left, enter}, "bbsapp.ABC"},
    };
    // The number of fields in each form. Too few answers would leave the form waiting for keys,
    // too many would leave keys in the queue, which the last check in the loop catches.
    const std::map<std::string, int> fieldCounts = {
        {"coderapp.ABC", 9}, {"musoapp.ABC", 8}, {"bbsapp.ABC", 11}};
    for (const Case& c : cases) {
        freshStart();
        host.keys.assign(c.keys.begin(), c.keys.end());
        if (c.file) answers(fieldCounts.at(c.file));
        runtime::runProgram(appform::runMenu);
        EXPECT_EQ(appform::exitRequested, c.file == nullptr) << c.what;
        std::vector<std::string> expected;
        if (c.file) expected.push_back(c.file);
        EXPECT_EQ(files(), expected) << c.what;
        EXPECT_TRUE(host.keys.empty()) << c.what;
    }
}

TEST_F(AppformTest, MenuHighlightsTheSelection) {
    // Coder, Musician, Distro and back to Musician. No choice follows, so the run ends with the
    // menu still on the screen to be read.
    keys({down, down, up});
    int code = runtime::runProgram(appform::runMenu); // Ctrl-Break when the keys run out
    EXPECT_EQ(code, 255);
    EXPECT_EQ(rowText(30, 35, 8), "Coder   ");
    EXPECT_EQ(cell(35, 31) >> 8, 0x7E); // Musician: yellow on light grey
    // The items not selected are black on light grey; Coder was the selection at the start, so
    // this also shows that its highlight was taken away.
    EXPECT_EQ(cell(35, 30) >> 8, 0x70);
    EXPECT_EQ(cell(35, 33) >> 8, 0x70);
    EXPECT_EQ(rowText(33, 35, 8), "Exit    ");
}

TEST_F(AppformTest, FieldEntry) {
    struct Case {
        const char* what;
        std::uint8_t cells;
        std::vector<std::uint16_t> keys;
        std::string answer;
    };
    auto k = [](char c) { return bios::key::forCharacter(std::uint8_t(c)); };
    // An extended key arrives as a zero and then its scan code, so Up fills two cells with "\0H".
    // That answer is built with its length because a plain literal would end at the zero. Enter
    // takes a cell as well: in "ab\r" it is the third of three.
    const Case cases[] = {
        {"a full field ends the entry", 3, {k('a'), k('b'), k('c')}, "abc"},
        {"Enter is kept", 3, {k('a'), k('b'), enter}, "ab\r"},
        {"Enter alone", 3, {enter}, "\r"},
        {"Backspace first deletes nothing", 3, {backspace, k('x'), enter}, "x\r"},
        {"Backspace takes back the last", 3, {k('a'), k('b'), backspace, k('c'), enter}, "ac\r"},
        {"an extended key is two characters", 3, {up, enter}, std::string("\0H\r", 3)},
        {"Esc is stored", 2, {escape, enter}, "\x1b\r"},
        {"one cell: first key ends", 1, {k('y')}, "y"},
    };
    // Static, so that the lambda can use them without capturing anything.
    static runtime::ShortString answer;
    static std::uint8_t cells;
    for (const Case& c : cases) {
        freshStart();
        host.keys.assign(c.keys.begin(), c.keys.end());
        cells = c.cells;
        runtime::runProgram([] {
            screen::setTextMode(259);
            appform::readField(10, 20, cells, answer);
        });
        EXPECT_EQ(answer.str(), c.answer) << c.what;
    }
}

TEST_F(AppformTest, BackspaceShowsASpaceWhereTheFormHadItsDot) {
    keys({bios::key::forCharacter('a'), bios::key::forCharacter('b'), backspace, enter});
    static runtime::ShortString answer;
    runtime::runProgram([] {
        screen::setTextMode(259);
        // Column 11 is where the b will be typed, the second cell of the field that starts at
        // column 10.
        pc::storeWord(pc::colourTextSegment, (20 * 80 + 11) * 2, 0x08FA); // the form's dot
        appform::readField(10, 20, 5, answer);
    });
    EXPECT_EQ(answer.str(), "a\r");
    EXPECT_EQ(cell(10, 20), 0x0761); // echoed in the console's colours (light grey on black)
    EXPECT_EQ(cell(11, 20), 0x0720); // Enter echoed there only returned the cursor to the left edge
    // BIOS video function 3 returns the cursor in DX, the row in the high byte: row 20, column 0.
    const bios::Regs r = call10(0x0300);
    EXPECT_EQ(r.dx, 20 << 8);
}

// The zero that opens an extended key already fills the single cell, so the entry ends between the
// key's two halves and 72 is what the next readKey returns.
TEST_F(AppformTest, ExtendedKeyInAOneCellFieldLeavesItsScanCodeForTheNextReader) {
    keys({up});
    static char next;
    static runtime::ShortString answer;
    runtime::runProgram([] {
        appform::readField(0, 0, 1, answer);
        next = runtime::readKey();
    });
    EXPECT_EQ(answer.str(), std::string(1, '\0'));
    EXPECT_EQ(next, 72);
}

// The initials go into the file's name and not into its text. An answer closed by Enter keeps that
// 13, so its line ends "\r\r\n"; an answer that filled its field, such as Y or 12, has the line
// end alone.
TEST_F(AppformTest, CoderAnswerFileByteForByte) {
    keys({enter});
    host.type("ABC");
    host.type("Handy\r");
    host.type("Real Name\r");
    host.type("a@example.org\r");
    host.type("C\r");
    host.type("Y");
    host.type("\r");
    host.type("\x1b");
    host.type("12");
    runtime::runProgram(appform::runMenu);
    EXPECT_EQ(contents("coderapp.ABC"), "Handle: Handy\r\r\n"
                                        "Real name: Real Name\r\r\n"
                                        "Email: a@example.org\r\r\n"
                                        "Lang: C\r\r\n"
                                        "Share code? Y\r\n"
                                        "Code sound? \r\r\n"
                                        "Help others? \x1b\r\n"
                                        "Coding for: 12\r\n");
}

TEST_F(AppformTest, InitialsEndedByEnterAndSecondFillReplaces) {
    keys({down, enter, bios::key::forCharacter('a'), enter});
    for (int i = 1; i < 8; ++i) host.type("1\r");
    runtime::runProgram(appform::runMenu);
    EXPECT_EQ(files(), std::vector<std::string>{"musoapp.a"}); // the 13 cannot stand in a file name
    std::string first = contents("musoapp.a");
    EXPECT_EQ(first.substr(0, 12), "Handle: 1\r\r\n");

    // There is no freshStart here, so the first answer file is still present for the second run to
    // replace. Assigning the keys, not appending them, drops whatever the first run left unread.
    host.keys = {down, enter, bios::key::forCharacter('a'), enter};
    for (int i = 1; i < 8; ++i) host.type("2\r");
    appform::menuAction = appform::actionSelect;
    runtime::runProgram(appform::runMenu);
    EXPECT_EQ(files(), std::vector<std::string>{"musoapp.a"});
    EXPECT_EQ(contents("musoapp.a").substr(0, 12), "Handle: 2\r\r\n");
}

TEST_F(AppformTest, ExitLeavesTheCreditLine) {
    keys({up, enter});
    int code = runtime::runProgram(appform::appformProgram);
    EXPECT_EQ(code, 0);
    // Back to 25 rows from the menu's 50.
    EXPECT_EQ(bios::bda::readByte(bios::bda::rowsMinusOne), 24);
    EXPECT_EQ(rowText(0, 0, 11), "VyO appform");
    EXPECT_EQ(cell(0, 0) >> 8, 0x07);
    const bios::Regs r = call10(0x0300);
    // The cursor waits on row 1, column 0, below the credit line. Bit 13 of CX, bit 5 of the start
    // line, would hide it.
    EXPECT_EQ(r.dx, 0x0100);
    EXPECT_EQ(r.cx & 0x2000, 0);
    EXPECT_EQ(pc::vga().dac[7], (pc::Rgb6{0x2A, 0x2A, 0x2A})); // faded in
}

// Runs the whole program, which returns to the menu after a form until Exit is chosen. The final
// Up reaches Exit only if the selection is back on Coder, and both visits use the initials ABC, so
// one file remains.
TEST_F(AppformTest, AfterAFormTheMenuComesBackWithCoderAndTheLastAction) {
    keys({escape});
    answers(9);
    keys({bios::key::forCharacter('q')}); // unrecognised: repeats the Esc that ended the last visit
    answers(9);
    keys({up, enter});
    int code = runtime::runProgram(appform::appformProgram);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(host.keys.empty());
    EXPECT_EQ(files(), std::vector<std::string>{"coderapp.ABC"});
}

} // namespace
