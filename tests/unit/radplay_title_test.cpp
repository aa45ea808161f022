// The title radplay prints and the command line it takes.
#include <gtest/gtest.h>

#include "command_line.h"
#include "module_title.h"
#include "music_fixture.h"

namespace {

// Feeds radplay its two kinds of text and compares what comes back: a module's description, turned
// into the title to print, and the command line, turned into settings or an error. titleOf builds
// a module in memory for moduleTitle, and parse builds an argv for parseCommandLine. An empty
// reason() means that the arguments were accepted, so the tests check it before they read settings
// through the result.
std::string titleOf(std::optional<std::string> description) {
    musictest::ModuleBuilder m;
    // Flags and text are set together: nullopt leaves the builder's defaults, while an empty
    // string still goes in with flags 0x86. The first two cases below rest on that difference.
    if (description) {
        m.flags = 0x86;
        m.description = *description;
    }
    return radplay::moduleTitle(m.build());
}

// Only the ends are trimmed; the spaces inside the third title stay. CR and LF each end the title,
// while the other control codes tried, tab and 7Fh among them, become U+FFFD. In the last case 81
// characters go in and 80 come out, yet those take 81 bytes of UTF-8, so a cut made by bytes would
// fail.
TEST(ModuleTitle, FirstLineOfTheDescriptionAsUtf8WithNoControlCodes) {
    struct Case {
        std::optional<std::string> description;
        std::string title;
    } cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"  Caf\x82 \xB0\xB1\xB2 \x01  ", "Café ░▒▓ \uFFFD"}, // code page 437, trimmed, 01h a control code
        {"one\rtwo", "one"},
        {"one\ntwo", "one"},
        {"\x1B[2J\x1B]0;owned\x07", "\uFFFD[2J\uFFFD]0;owned\uFFFD"}, // escapes, a title change, a bell
        {"tab\there\x7F", "tab\uFFFDhere\uFFFD"},
        {std::string(100, 'x'), std::string(80, 'x')},
        {std::string(79, 'x') + "\xE1\xE1", std::string(79, 'x') + "ß"}, // 80 characters, not bytes
    };
    for (const Case& c : cases) EXPECT_EQ(titleOf(c.description), c.title) << c.title;
}

// Taken by value, since argv needs pointers to writable characters that last until the parser
// returns. Index 0 is the program's name, as in main, and is a literal that must not be written
// to.
host::Result<radplay::Settings> parse(std::vector<std::string> args) {
    std::vector<char*> argv = {const_cast<char*>("radplay")};
    for (std::string& a : args) argv.push_back(a.data());
    return radplay::parseCommandLine(int(argv.size()), argv.data());
}

TEST(RadplayCommandLine, BothFormsOfEveryOption) {
    for (auto args : {std::vector<std::string>{"--record=o.wav", "--seconds=2.5", "--loops=3", "--audio=none",
                                               "--speed=fast", "song.rad"},
                      std::vector<std::string>{"song.rad", "--record", "o.wav", "--seconds", "2.5", "--loops",
                                               "3", "--audio", "none", "--speed", "fast"}}) {
        auto r = parse(args);
        // Must stop the test here, as the lines below read the settings through r.
        ASSERT_EQ(r.reason(), "");
        EXPECT_EQ(r->files, std::vector<std::string>{"song.rad"});
        EXPECT_EQ(r->host.record, "o.wav");
        EXPECT_EQ(r->seconds, 2.5);
        EXPECT_EQ(r->loops, 3);
        EXPECT_EQ(r->host.audio, host::Audio::none);
        EXPECT_EQ(r->host.speed, pc::Speed::fast);
    }
    // Without the -- this same text would set the loops and leave no file.
    auto r = parse({"--", "--loops=2"});
    EXPECT_EQ(r.reason(), "");
    EXPECT_EQ(r->files, std::vector<std::string>{"--loops=2"}) << "after --, a file";
    EXPECT_FALSE(r->loops);
}

TEST(RadplayCommandLine, SeveralFilesInTheOrderGiven) {
    auto r = parse({"a.rad", "--loops=2", "b.rad", "--", "-c.rad"});
    ASSERT_EQ(r.reason(), "");
    EXPECT_EQ(r->files, (std::vector<std::string>{"a.rad", "b.rad", "-c.rad"}));
    EXPECT_EQ(r->loops, 2) << "the options are for every file";
}

// An option at the end of the line and one with nothing after its = get different messages.
// Out-of-range and malformed numbers share one message per option. NaN has its own case because it
// compares false with both limits, so a check for "too small or too large" alone would let it
// through.
TEST(RadplayCommandLine, Errors) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "which file? give the RAD module to play"},
        {{"a.rad", "--record=o.wav", "b.rad"},
         "one recording, one file: --record takes a single module, not also 'b.rad'"},
        {{"a.rad", "--display=none"}, "unknown option '--display=none'"},
        {{"a.rad", "--loops"}, "--loops needs a value"},
        {{"a.rad", "--loops="}, "--loops needs a value, not an empty one"},
        {{"a.rad", "--loops=0"}, "--loops takes a whole number from 1 to 1000000, not '0'"},
        {{"a.rad", "--loops=1.5"}, "--loops takes a whole number from 1 to 1000000, not '1.5'"},
        {{"a.rad", "--loops=1e3"}, "--loops takes a whole number from 1 to 1000000, not '1e3'"},
        {{"a.rad", "--loops=99999999999"},
         "--loops takes a whole number from 1 to 1000000, not '99999999999'"},
        {{"a.rad", "--seconds=-1"}, "--seconds takes a number of seconds above 0, at most 86400, not '-1'"},
        {{"a.rad", "--seconds=0"}, "--seconds takes a number of seconds above 0, at most 86400, not '0'"},
        {{"a.rad", "--seconds=inf"}, "--seconds takes a number of seconds above 0, at most 86400, not 'inf'"},
        {{"a.rad", "--seconds=nan"}, "--seconds takes a number of seconds above 0, at most 86400, not 'nan'"},
        {{"a.rad", "--seconds=1e9"}, "--seconds takes a number of seconds above 0, at most 86400, not '1e9'"},
        {{"a.rad", "--seconds"}, "--seconds needs a value"},
        {{"a.rad", "--speed=slow"}, "--speed takes realtime or fast, not 'slow'"},
        {{"a.rad", "--audio=alsa"}, "--audio takes auto or none, not 'alsa'"},
        {{"a.rad", "--audio="}, "--audio needs a value, not an empty one"},
        {{"a.rad", "--record="}, "--record needs a value, not an empty one"},
        {{"a.rad", "--record", ""}, "--record needs a value, not an empty one"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.args).reason(), c.error);
    EXPECT_EQ(parse({"--help"}).reason(), "") << "--help needs no file";
}

} // namespace
