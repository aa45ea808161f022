// The host's command line (every option, its value and its refusals), key scripts, code page 437's
// round trip, the screen as text, and --verbose's report of what the PC does not model.
#include <gtest/gtest.h>

#include "bios/bios.h"
#include "bios/cp437.h"
#include "host/core/key_script.h"
#include "host/core/options.h"
#include "host/core/run.h"
#include "host/core/text_screen_out.h"
#include "host/video/video_capture.h"
#include "pc_fixture.h"
#include "runtime/runtime.h"

namespace {

using host::ParsedScript;

host::ParseResult parse(std::vector<std::string> args) {
    std::vector<char*> argv = {const_cast<char*>("appform")};
    for (auto& a : args) argv.push_back(a.data());
    return host::parseOptions(int(argv.size()), argv.data());
}

TEST(HostOptionsTest, ParsesEveryOption) {
    auto r = parse({"--display=terminal", "--speed=fast", "--audio=none", "--record=a.wav", "--keys=<Enter>",
                    "--screenshot=s.png", "--verbose", "--terminal-graphics=sixel"});
    ASSERT_EQ(r.reason(), "");
    EXPECT_EQ(r->display, host::Display::terminal);
    EXPECT_EQ(r->speed, pc::Speed::fast);
    EXPECT_EQ(r->audio, host::Audio::none);
    EXPECT_EQ(r->record, "a.wav");
    EXPECT_EQ(r->keys, "<Enter>");
    EXPECT_EQ(r->screenshot, "s.png");
    EXPECT_TRUE(r->verbose);
    EXPECT_EQ(r->terminalGraphics, host::TerminalGraphics::sixel);
    EXPECT_EQ(parse({})->speed, std::nullopt);
    EXPECT_EQ(parse({})->terminalGraphics, host::TerminalGraphics::automatic);
    for (const auto& [name, graphics] : {std::pair{"auto", host::TerminalGraphics::automatic},
                                         std::pair{"kitty", host::TerminalGraphics::kitty},
                                         std::pair{"blocks", host::TerminalGraphics::blocks}})
        EXPECT_EQ(parse({"--terminal-graphics", name})->terminalGraphics, graphics) << name;
    EXPECT_FALSE(parse({})->verbose);
    EXPECT_NE(host::helpText("appform", "a form").find("--verbose"), std::string::npos);
}

TEST(HostOptionsTest, TakesAValueJoinedOrAsTheNextArgument) {
    for (const auto& args :
         {std::vector<std::string>{"--display=none", "--keys=ab", "--record=r.wav"},
          std::vector<std::string>{"--display", "none", "--keys", "ab", "--record", "r.wav"}}) {
        auto r = parse(args);
        ASSERT_EQ(r.reason(), "") << args[0];
        EXPECT_EQ(r->display, host::Display::none);
        EXPECT_EQ(r->keys, "ab");
        EXPECT_EQ(r->record, "r.wav");
    }
    // The next argument is the value even when it looks like an option, as getopt takes it.
    EXPECT_EQ(parse({"--keys", "--help"})->keys, "--help");
    EXPECT_FALSE(parse({"--keys", "--help"})->help);
}

TEST(HostOptionsTest, RefusesWithTheOptionNamed) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--display=tv"}, "--display takes"},
        {{"--speed=slow"}, "--speed takes"},
        {{"--audio=loud"}, "--audio takes"},
        {{"--terminal-graphics=iterm"},
         "--terminal-graphics takes auto, kitty, sixel or blocks, not 'iterm'"},
        {{"--keys"}, "--keys needs a value"},
        {{"--display"}, "--display needs a value"},
        {{"--keys="}, "--keys needs a value, not an empty one"},
        {{"--record", ""}, "--record needs a value, not an empty one"},
        {{"--screenshot="}, "--screenshot needs a value"},
        {{"--speed="}, "--speed needs a value"},
        {{"-x"}, "unknown option '-x'"},
        {{"appform.cfg"}, "extra operand 'appform.cfg'"}, // the programs take no operand
        {{"--verbose=1"}, "unknown option '--verbose=1'"},
        {{"--displays=none"}, "unknown option '--displays=none'"},
    };
    for (const auto& [args, why] : cases) {
        std::string error = parse(args).reason();
        EXPECT_NE(error.find(why), std::string::npos) << args[0] << ": " << error;
    }
}

TEST(HostOptionsTest, NumbersWithinTheirRange) {
    EXPECT_EQ(host::numberWithin("1.5", 0, 10), 1.5);
    EXPECT_EQ(host::numberWithin("0", 0, 10), 0.0);
    EXPECT_EQ(host::numberWithin("86400", 0, host::longestSeconds), 86400.0);
    EXPECT_EQ(host::numberWithin(".5", 0, 10), 0.5);
    EXPECT_EQ(host::numberWithin("5.", 0, 10), 5.0);
    EXPECT_EQ(host::numberWithin("25e-1", 0, 10), 2.5);
    EXPECT_EQ(host::numberWithin("-0", 0, 10), 0.0);
    for (const char* bad : {"", "-1", "10.5", "1e9", "nan", "inf", "-inf", "1x", " 1", "1 ", "+1", "0x10",
                            ".", "-", "1e", "1e+", "e5", "1.5.2", "1,5"})
        EXPECT_EQ(host::numberWithin(bad, 0, 10), std::nullopt) << bad;
}

TEST(VideoOptionsTest, FormatByNameAndSizeAsWxH) {
    auto good = parse({"--video=Intro.MKV", "--video-size=640x480"});
    ASSERT_EQ(good.reason(), "");
    EXPECT_EQ(good->video, "Intro.MKV");
    EXPECT_EQ(good->videoSize, (host::VideoSize{640, 480}));
    EXPECT_EQ(parse({"--video=a.mp4"})->videoSize, std::nullopt);
    EXPECT_EQ(host::videoFormatOf("a.mp4"), host::VideoFormat::mp4);
    EXPECT_EQ(host::videoFormatOf("dir.mkv/a.mkv"), host::VideoFormat::matroska);
    EXPECT_EQ(parse({"--video", "a.mkv", "--video-size", "320x240"})->videoSize, (host::VideoSize{320, 240}));
    for (host::VideoSize size :
         {host::VideoSize{16, 16}, host::VideoSize{3840, 2880}, host::VideoSize{16, 2880}})
        EXPECT_EQ(parse({"--video-size=" + std::to_string(size.width) + "x" + std::to_string(size.height)})
                      ->videoSize,
                  size);
    EXPECT_EQ(parse({"--video="}).reason(), "--video needs a value, not an empty one");
    for (const char* bad : {"--video=a.avi", "--video=mkv", "--video=.mkv", "--video=a.mkv.part"}) {
        const std::string error = parse({bad}).reason();
        EXPECT_NE(error.find("--video takes"), std::string::npos) << bad << ": " << error;
    }
    for (const char* bad : {"--video-size=640", "--video-size=640x", "--video-size=x480",
                            "--video-size=641x480", "--video-size=8x8", "--video-size=16384x960",
                            "--video-size=640x480x2", "--video-size=-640x480", "--video-size=640X480",
                            "--video-size=3842x2880", "--video-size=3840x2882", "--video-size=8192x8192"}) {
        const std::string error = parse({bad}).reason();
        EXPECT_NE(error.find("--video-size takes"), std::string::npos) << bad << ": " << error;
    }
    EXPECT_EQ(
        parse({"--video-size=8192x8192"}).reason(),
        "--video-size takes WxH, even numbers, W from 16 to 3840 and H from 16 to 2880, not '8192x8192'");
}

TEST(KeyScriptTest, ItemsInOrder) {
    ParsedScript s =
        host::parseKeyScript("a<<<Enter><wait:1.5><shot:x.png><dump:d><F10><Ctrl-Break>\xC3\xA9");
    ASSERT_EQ(s.reason(), "");
    ASSERT_EQ(s->size(), 9u);
    EXPECT_EQ(std::get<host::PressKey>((*s)[0]).keyWord, 0x1E61);
    EXPECT_EQ(std::get<host::PressKey>((*s)[1]).keyWord & 0xFF, '<');
    EXPECT_EQ(std::get<host::PressKey>((*s)[2]).keyWord, bios::key::enter);
    EXPECT_DOUBLE_EQ(std::get<host::Wait>((*s)[3]).seconds, 1.5);
    EXPECT_EQ(std::get<host::Shot>((*s)[4]).path, "x.png");
    EXPECT_EQ(std::get<host::Dump>((*s)[5]).path, "d");
    EXPECT_EQ(std::get<host::PressKey>((*s)[6]).keyWord, 0x4400);
    EXPECT_TRUE(std::holds_alternative<host::PressCtrlBreak>((*s)[7]));
    EXPECT_EQ(std::get<host::PressKey>((*s)[8]).keyWord,
              0x0082); // é, in code page 437, has no key of its own
}

TEST(KeyScriptTest, ErrorsNameThePlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"ab<Enter", "character 3"},
        {"<Nope>", "unknown key <Nope>"},
        {"<wait:-1>", "seconds"},
        {"<wait:1x>", "seconds"},
        {"<shot:>", "file name"},
        {"\xFF", "UTF-8"},
        {"\xE2\x82\xAC", "cannot type"}, // the euro sign is not in code page 437
        {"<wait:1e9>", "from 0 to 86400"},
        {"<wait:nan>", "seconds"},
        {"<wait:inf>", "seconds"},
        {"<wait:86400.5>", "seconds"},
        // Positions count characters, not bytes: two two-byte letters before the fault.
        {"\xC3\xA9\xC3\xA9<Nope>", "at character 3:"},
        {"\xC3\xA9\xE2\x82\xAC", "at character 2:"},
    };
    for (auto [script, why] : cases) {
        ParsedScript s = host::parseKeyScript(script);
        EXPECT_NE(s.reason().find(why), std::string::npos) << script << ": " << s.reason();
    }
}

TEST(KeyScriptTest, AFileLaidOutOverLines) {
    // Line ends only lay a script file out; a fault is placed by line and character.
    ParsedScript s = host::parseKeyScript("<Enter>AB\nCD\r\n<Up>\n", host::LineEnds::layout);
    ASSERT_EQ(s.reason(), "");
    ASSERT_EQ(s->size(), 6u);
    EXPECT_EQ(std::get<host::PressKey>((*s)[3]).keyWord & 0xFF, 'C');
    EXPECT_EQ(std::get<host::PressKey>((*s)[5]).keyWord, bios::key::up);
    EXPECT_EQ(host::parseKeyScript("ab\n\xC3\xA9x<Nope>", host::LineEnds::layout).reason(),
              "line 2, character 3: unknown key <Nope>");
    // Given on the command line, a line end is a character like any other.
    EXPECT_EQ(host::parseKeyScript("a\nb")->size(), 3u);
}

using KeyScriptFileTest = ScratchDirectoryTest;

// A script file is read up to 1 MiB: one that goes on beyond, or a device that never ends, is refused
// as a bad command line, having cost no more than that to read.
TEST_F(KeyScriptFileTest, IsReadUpTo1MiB) {
    constexpr std::size_t mostBytes = 1 << 20;
    std::ofstream(directory / "full.keys", std::ios::binary) << std::string(mostBytes - 1, '\n') << 'x';
    std::ofstream(directory / "over.keys", std::ios::binary) << std::string(mostBytes, '\n') << 'x';
    const std::pair<std::string, int> cases[] = {{"full.keys", 0}, {"over.keys", 2}, {"/dev/zero", 2}};
    for (const auto& [file, status] : cases) {
        host::Options o;
        o.display = host::Display::none;
        o.audio = host::Audio::none;
        o.keys = "@" + file;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(host::runOnPc(o, {"appform", "a test"}, [] {}), status) << file;
        testing::internal::GetCapturedStdout();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said,
                  status == 0 ? "" : "appform: --keys=@" + file + ": the key script is larger than 1 MiB\n")
            << file;
    }
}

TEST(Cp437Test, RoundTripsEveryGlyph) {
    for (int code = 1; code < 256; ++code) {
        std::string utf8;
        bios::appendUtf8(utf8, bios::unicodeOf(std::uint8_t(code)));
        std::size_t pos = 0;
        auto back = bios::decodeUtf8(utf8, pos);
        ASSERT_TRUE(back);
        EXPECT_EQ(pos, utf8.size());
        auto again = bios::cp437Of(*back);
        ASSERT_TRUE(again) << code;
        // Codes 01h-1Fh and 7Fh come back as their glyphs' codes, which are themselves.
        EXPECT_EQ(*again, code);
    }
    EXPECT_EQ(bios::unicodeOf(0xDB), U'\u2588');
    EXPECT_EQ(bios::unicodeOf(0xFA), U'\u00B7');
}

using ScreenOutTest = PcTest;

TEST_F(ScreenOutTest, PlainTextLeavesOutTrailingBlanks) {
    pc::storeWord(pc::colourTextSegment, 0, 0x0741);
    pc::storeWord(pc::colourTextSegment, 4, 0x07DB);
    pc::storeWord(pc::colourTextSegment, 160 * 2, 0x0742);
    EXPECT_EQ(host::screenAsText(false), "A \xE2\x96\x88\n\nB\n");
    std::string ansi = host::screenAsText(true);
    EXPECT_NE(ansi.find("\x1b[38;2;170;170;170m"), std::string::npos);
    EXPECT_NE(ansi.find("\x1b[0m"), std::string::npos);
}

// What the PC does not model, each thing once with how often, on stderr at the end of a run with
// --verbose, and nothing without it.
TEST(VerboseTest, ReportsWhatThePcDoesNotModel) {
    auto touchUnmodelled = [] {
        for (int i = 0; i < 3; ++i) pc::inPort(0x201); // a game port
        pc::outPort(0x43, 0xB6);                       // the speaker's timer channel
        call10(0x4F02);                                // a VESA mode set
        runtime::halt(4);
    };
    auto run = [&](std::vector<std::string> args) {
        std::vector<char*> argv = {const_cast<char*>("appform")};
        for (auto& a : args) argv.push_back(a.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = host::runDosProgram(int(argv.size()), argv.data(), {"appform", "a test"}, touchUnmodelled);
        testing::internal::GetCapturedStdout();
        return std::pair(code, testing::internal::GetCapturedStderr());
    };
    auto [code, errors] = run({"--display=none", "--verbose"});
    EXPECT_EQ(code, 4);
    EXPECT_EQ(errors, "appform: not modelled: INT 10h AX=4F02h, once\n"
                      "appform: not modelled: port 0201h (read), 3 times\n"
                      "appform: not modelled: timer channel 2, once\n");
    auto [quietCode, quietErrors] = run({"--display=none"});
    EXPECT_EQ(quietCode, 4);
    EXPECT_EQ(quietErrors.find("not modelled"), std::string::npos) << quietErrors;
}

} // namespace

// A key script keeps time on its own timeline: a wait ends its seconds after the later of the previous
// wait's end and the moment the previous key was taken, however late the program looks at the keyboard.
// The program here looks every 30 ms and notes when each key reached it.
TEST(KeyScriptTiming, WaitsHoldToTheScriptsTimeline) {
    static std::vector<double> taken;
    auto pollEvery30ms = [] {
        const pc::Ticks start = pc::now();
        for (;;) {
            bios::Regs status;
            status.setAh(bios::keyboardService::keyStatus);
            bios::int16(status);
            if (!status.zeroFlag) {
                bios::Regs read;
                read.setAh(bios::keyboardService::readKey);
                bios::int16(read);
                taken.push_back(pc::secondsFromTicks(pc::now() - start));
                if (read.al() == 'x') return;
            }
            pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.03));
        }
    };
    auto run = [&](const std::string& keys) {
        taken.clear();
        host::Options options;
        options.display = host::Display::none;
        options.keys = keys;
        testing::internal::CaptureStdout();
        EXPECT_EQ(host::runOnPc(options, {.name = "appform", .description = "a test"}, pollEvery30ms), 0);
        testing::internal::GetCapturedStdout();
    };
    // Twenty waits in a row end on the timeline, within one look of the program's (not twenty).
    std::string waits;
    for (int i = 0; i < 20; ++i) waits += "<wait:0.5>";
    run(waits + "x");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_GE(taken[0], 10.0);
    EXPECT_LT(taken[0], 10.0 + 0.031);
    // A wait after a key counts from when the program took the key.
    run("<wait:0.5>a<wait:0.5>x");
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_GE(taken[1] - taken[0], 0.5);
    EXPECT_LT(taken[1] - taken[0], 0.5 + 0.031);
}
