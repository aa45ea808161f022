// The console runtime: short strings, colours, console output and key reads, Ctrl-Break, the exit chain,
// the heap, and the text files, both over the host's file system and, for the runtime's own rules, over
// a file system that only keeps a log of the steps asked of it.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bios/bios.h"
#include "pc_fixture.h"
#include "runtime/file_system.h"
#include "runtime/runtime.h"

namespace {

namespace fs = std::filesystem;

using RuntimeTest = ScratchDirectoryTest;

// Runs small programs through runProgram on the emulated PC, then checks what they left behind:
// the exit code, the screen, the files or the calls made to the file system. The programs capture
// nothing, so values pass in and out through static variables, which a test sets anew before it
// runs. A runtime error or Ctrl-Break ends the program in the middle of its body, so the checks
// stand after runProgram. The later tests replace the host's files with StepLog, which records
// each step and can make a chosen one fail.
TEST(ShortStringTest, KeepsTheFirst255Characters) {
    runtime::ShortString s(std::string(300, 'x'));
    EXPECT_EQ(s.length(), 255u);
    // Appending to a full string drops the character and raises no error.
    s.append('y');
    EXPECT_EQ(s.length(), 255u);
    EXPECT_EQ((runtime::ShortString("ab") + "cd").view(), "abcd");
}

TEST_F(RuntimeTest, ColourRules) {
    struct Case {
        std::uint8_t before;
        bool foreground;
        std::uint8_t colour, after;
    };
    // In the attribute, bits 0-3 are the foreground, bits 4-6 the background and bit 7 blink. A
    // foreground of 1Eh is colour 0Eh with 10h asking for blink, hence 8Eh. A background keeps
    // only its low three bits: 9 becomes 1, and 8Fh turns into 9Fh.
    const Case cases[] = {
        {0x07, true, 14, 0x0E},   {0x47, true, 0, 0x40},
        {0x87, true, 1, 0x01}, // blink cleared by a plain colour
        {0x07, true, 0x1E, 0x8E}, {0x07, false, 7, 0x77},
        {0x8F, false, 9, 0x9F}, // background keeps blink
    };
    constexpr std::size_t count = std::size(cases);
    static std::uint8_t observed[count];
    static const Case* table;
    table = cases;
    runtime::runProgram([] {
        for (std::size_t i = 0; i < count; ++i) {
            runtime::textColour(table[i].before & 0x8F);
            runtime::textBackground((table[i].before >> 4) & 7);
            // Blink is set last, through the foreground's 10h bit, because a plain colour clears
            // it. For a start of 8Fh this passes 1Fh.
            if (table[i].before & 0x80) runtime::textColour(std::uint8_t((table[i].before & 0x0F) | 0x10));
            if (table[i].foreground)
                runtime::textColour(table[i].colour);
            else
                runtime::textBackground(table[i].colour);
            observed[i] = runtime::textAttribute();
        }
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(observed[i], cases[i].after) << i;
}

TEST_F(RuntimeTest, WritesAtTheCursorWithControlCharacters) {
    runtime::runProgram([] {
        call10(0x0003);
        runtime::textColour(14);
        // The backspace only moves the cursor, so c replaces b; after the carriage return Z
        // replaces a, which leaves "Zc".
        runtime::write("ab\bc\rZ");
        runtime::writeln();
        // Eighty characters fill row 1 and the last one wraps to row 2, leaving the cursor at row
        // 2, column 1. The bell that follows must not move it.
        runtime::write(std::string(81, 'w'));
        runtime::write("\a");
    });
    EXPECT_EQ(rowText(0, 0, 3), "Zc ");
    EXPECT_EQ(cell(0, 0) >> 8, 0x0E);
    EXPECT_EQ(rowText(1), std::string(80, 'w'));
    EXPECT_EQ(rowText(2, 0, 2), "w ");
    const bios::Regs r = call10(0x0300);
    EXPECT_EQ(r.dx, 0x0201); // the BIOS cursor follows the output
    EXPECT_EQ(host.bells, 1);
}

TEST_F(RuntimeTest, LineFeedAtTheBottomScrollsTheWindow) {
    runtime::runProgram([] {
        call10(0x0003);
        runtime::write("top");
        call10(0x0200, 0, 0, 0x1800); // row 24
        runtime::textBackground(1);
        // The word lands on row 24, and the line feed there scrolls it up to row 23 and pushes
        // "top" off the screen.
        runtime::write("last\n");
    });
    EXPECT_EQ(rowText(23, 0, 4), "last");
    EXPECT_EQ(rowText(0, 0, 3), "   ");
    EXPECT_EQ(cell(0, 24), 0x1720); // the new row is blank in the current attribute
}

TEST_F(RuntimeTest, ReadKeyGivesExtendedKeysInTwoReads) {
    host.keys = {bios::key::up, bios::key::forCharacter('x')};
    static char keys[3];
    runtime::runProgram([] {
        // Two keys take three reads: the arrow has no character, so it gives 0 and then its scan
        // code, 72, and the letter comes third.
        for (char& k : keys) k = runtime::readKey();
    });
    EXPECT_EQ(keys[0], 0);
    EXPECT_EQ(keys[1], 72);
    EXPECT_EQ(keys[2], 'x');
}

TEST_F(RuntimeTest, CtrlBreakAtAKeyReadEndsWith255AndCaret) {
    // With no key queued, the read ends in Ctrl-Break.
    host.keys = {};
    static bool reachedAfter;
    reachedAfter = false;
    int code = runtime::runProgram([] {
        runtime::readKey();
        reachedAfter = true;
    });
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(reachedAfter);
    EXPECT_EQ(rowText(0, 0, 2), "^C");
}

TEST_F(RuntimeTest, HeapRunsOutWithError203) {
    static int blocks;
    blocks = 0;
    int code = runtime::runProgram([] {
        // Nothing in the loop ends it but the heap: eight blocks of 65,536 bytes make 524,288, and
        // the ninth getMem stops the program before the count goes up.
        for (;;) {
            runtime::getMem(65536);
            ++blocks;
        }
    });
    EXPECT_EQ(code, 203);
    EXPECT_EQ(blocks, 8); // 512 KiB of conventional memory above the program
    EXPECT_NE(rowText(0).find("Runtime error 203 at "), std::string::npos);
}

TEST_F(RuntimeTest, TextFileIsCompleteOnceClosedAndReplacesTheOldOne) {
    { std::ofstream("answers.txt") << "old contents"; }
    static std::string duringWrite;
    int code = runtime::runProgram([] {
        static runtime::TextFile f;
        runtime::assign(f, "answers.txt");
        runtime::rewrite(f);
        // These 202 bytes are more than the 128 that the buffer holds, as the rules tests below
        // show, so output has already gone to the file system when the old contents are read back.
        runtime::writeln(f, std::string(200, 'a'));
        duringWrite = contents("answers.txt");
        runtime::write(f, "end\r");
        runtime::close(f);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(duringWrite, "old contents"); // the old file stands until the new one is complete
    EXPECT_EQ(contents("answers.txt"), std::string(200, 'a') + "\r\nend\r");
    // One entry in the directory means that no temporary file is left beside the finished one.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Slashes, backslashes and carriage returns are taken out, while dots and letter case stay. So
// "x/../../etc" becomes the single name "x....etc", which no longer leads through any folder.
TEST_F(RuntimeTest, FileNamesStayInTheCurrentDirectory) {
    const std::pair<const char*, const char*> cases[] = {
        {"coderapp./..", "coderapp..."}, {"bbsapp.a\\b", "bbsapp.ab"}, {"musoapp.AB\r", "musoapp.AB"},
        {"x/../../etc", "x....etc"},     {"Mixed.CaSe", "Mixed.CaSe"},
    };
    for (auto [dos, expected] : cases) EXPECT_EQ(runtime::hostFileName(dos), expected) << dos;
}

TEST_F(RuntimeTest, FailedWriteKeepsTheEarlierFileAndLeavesNoPartialOne) {
    { std::ofstream("coderapp.ABC") << "earlier answers"; }
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Past this limit the system sends SIGXFSZ, which would kill the test process; with the signal
    // ignored, the write fails with an error instead. The old limit must be back before the
    // checks, as it covers every file the process writes.
    struct rlimit tiny = old;
    tiny.rlim_cur = 64; // the disk fills after 64 bytes
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    int code = runtime::runProgram([] {
        static runtime::TextFile f;
        runtime::assign(f, "coderapp.ABC");
        runtime::rewrite(f);
        // Ten lines of 102 bytes make 1020, so the limit is passed long before the close.
        for (int i = 0; i < 10; ++i) runtime::writeln(f, std::string(100, 'x'));
        runtime::close(f);
    });
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(contents("coderapp.ABC"), "earlier answers");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    // The message names the source file of the failing call. The line number after the colon is
    // left out, so edits to this file do not break the check.
    EXPECT_NE(rowText(0).find("Runtime error 101 at runtime_test.cpp:"), std::string::npos) << rowText(0);
}

// The steps the runtime asks of its file system, as "create NAME", "write SIZE", "close" and "discard";
// the step that starts with `failing` answers `code`.
class StepLog final : public runtime::FileSystem {
  public:
    std::vector<std::string> steps;
    // Empty means that no step fails. "write" matches a write of any size, such as "write 128".
    std::string failing;
    int code = 0;

    int create(const std::string& name, int& handle) override {
        // Any number would do, since the other methods ignore the handle.
        handle = 7;
        return answer("create " + name);
    }
    int write(int, std::string_view bytes) override {
        return answer("write " + std::to_string(bytes.size()));
    }
    int close(int) override { return answer("close"); }
    // Returns nothing, so it cannot be made to fail and goes straight into the log.
    void discard(int) override { steps.push_back("discard"); }

  private:
    int answer(std::string step) {
        // Decided before the step is moved into the log. The test for empty is needed because
        // every string starts with the empty one. A failing step is logged too.
        bool fails = !failing.empty() && step.starts_with(failing);
        steps.push_back(std::move(step));
        return fails ? code : 0;
    }
};

// The runtime's text-file rules over a file system that only keeps a log.
class TextFileRulesTest : public PcTest {
  protected:
    StepLog log;

    void SetUp() override {
        PcTest::SetUp();
        runtime::attachFileSystem(&log);
    }
    void TearDown() override {
        // The log is a member of the test object, so the runtime must let go of it before the
        // object is destroyed.
        runtime::attachFileSystem(nullptr);
        PcTest::TearDown();
    }

    // Writes 205 bytes to the file `name` and closes it.
    static int writeAFile(std::string name) {
        static std::string fileName;
        fileName = std::move(name);
        return runtime::runProgram([] {
            static runtime::TextFile f;
            runtime::assign(f, fileName);
            runtime::rewrite(f);
            runtime::writeln(f, std::string(200, 'a'));
            runtime::write(f, "end");
            runtime::close(f);
        });
    }
};

TEST_F(TextFileRulesTest, OutputReachesTheFileSystemAsTheBufferFillsAndAtClose) {
    EXPECT_EQ(writeAFile("a/b.txt"), 0);
    // The slash is gone from the name. The 200 letters, CR LF and "end" make 205 bytes: a full
    // buffer of 128, then the remaining 77 at close.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"create ab.txt", "write 128", "write 77", "close"}));
}

TEST_F(TextFileRulesTest, OpenFileIsDroppedWhenRewrittenReassignedOrLeftOpen) {
    EXPECT_EQ(runtime::runProgram([] {
                  static runtime::TextFile f;
                  runtime::assign(f, "one");
                  runtime::rewrite(f);
                  runtime::write(f, "x");
                  runtime::rewrite(f);
                  runtime::assign(f, "two");
                  runtime::rewrite(f);
              }),
              0);
    // Three things drop an open file here: a second rewrite, an assign and the program's end. The
    // "x" never shows as a write because it was still in the buffer when its file was discarded.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"create one", "discard", "create one", "discard",
                                                   "create two", "discard"}));
}

TEST_F(TextFileRulesTest, FailedStepEndsTheProgramWithItsCodeAndLeavesNothingOpen) {
    struct Case {
        const char* name;
        const char* failing;
        int code;
        std::vector<std::string> steps; // after a failed write or close the handle is gone: no discard
    };
    // In the last two cases no step is set to fail: the runtime itself refuses the name with 3
    // before it calls create, so the log stays empty.
    const Case cases[] = {
        {"f", "create", 4, {"create f"}},
        {"f", "write", 150, {"create f", "write 128"}},
        {"f", "close", 101, {"create f", "write 128", "write 77", "close"}},
        {"..", "", 3, {}},    // the folder above
        {"\\/\r", "", 3, {}}, // nothing of the name is left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.failing);
        log.steps.clear();
        log.failing = c.failing;
        log.code = c.code;
        EXPECT_EQ(writeAFile(c.name), c.code);
        EXPECT_EQ(log.steps, c.steps);
        EXPECT_NE(rowText(0).find("Runtime error " + std::to_string(c.code) + " at runtime_test.cpp:"),
                  std::string::npos)
            << rowText(0);
        // Clears the screen, so that the next case finds its own message on row 0 and not this
        // one's.
        bios::powerOn();
    }
}

TEST_F(TextFileRulesTest, WithNoFileSystemNoPathIsFound) {
    // Undoes what SetUp attached; the program then ends with 3, the code that refused names get.
    runtime::attachFileSystem(nullptr);
    EXPECT_EQ(writeAFile("answers.txt"), 3);
}

} // namespace
