// The runtime's services to programs: short strings, text colours, console output, key reads,
// Ctrl-Break, the heap's end, and text files written whole and kept in the current directory.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "bios/bios.h"
#include "pc_fixture.h"
#include "runtime/runtime.h"

namespace {

namespace fs = std::filesystem;

using RuntimeTest = ScratchDirectoryTest;

TEST(ShortStringTest, KeepsTheFirst255Characters) {
    runtime::ShortString s(std::string(300, 'x'));
    EXPECT_EQ(s.length(), 255u);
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
        runtime::write("ab\bc\rZ");
        runtime::writeln();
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
        for (char& k : keys) k = runtime::readKey();
    });
    EXPECT_EQ(keys[0], 0);
    EXPECT_EQ(keys[1], 72);
    EXPECT_EQ(keys[2], 'x');
}

TEST_F(RuntimeTest, CtrlBreakAtAKeyReadEndsWith255AndCaret) {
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
        runtime::writeln(f, std::string(200, 'a'));
        duringWrite = contents("answers.txt");
        runtime::write(f, "end\r");
        runtime::close(f);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(duringWrite, "old contents"); // the old file stands until the new one is complete
    EXPECT_EQ(contents("answers.txt"), std::string(200, 'a') + "\r\nend\r");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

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
    struct rlimit tiny = old;
    tiny.rlim_cur = 64; // the disk fills after 64 bytes
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    int code = runtime::runProgram([] {
        static runtime::TextFile f;
        runtime::assign(f, "coderapp.ABC");
        runtime::rewrite(f);
        for (int i = 0; i < 10; ++i) runtime::writeln(f, std::string(100, 'x'));
        runtime::close(f);
    });
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(contents("coderapp.ABC"), "earlier answers");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    EXPECT_NE(rowText(0).find("Runtime error 101 at runtime_test.cpp:"), std::string::npos) << rowText(0);
}

} // namespace
