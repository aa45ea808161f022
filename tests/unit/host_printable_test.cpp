// Text from outside made safe for a terminal: every character it would take as an instruction, and
// every byte that is no UTF-8, shows as U+FFFD; the rest is kept as written.
#include "host/core/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(HostPrintable, ControlCharactersAndBytesThatAreNoUtf8Replaced) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"tunes/Käse.rad", "tunes/Käse.rad"},
        {"a\x1B[31m\nb\xFF\xC2\x9B", "a\uFFFD[31m\uFFFDb\uFFFD\uFFFD"},
        {"coderapp.\xC2\x9B: Is a directory", "coderapp.\uFFFD: Is a directory"}, // CSI, ESC [ as one code
        {"\x1B]0;owned\x07|\x7F|\xC2\x80|\xC2\x9F|\xC2\xA0", // OSC and BEL, DEL, the ends of C1, NBSP
         "\uFFFD]0;owned\uFFFD|\uFFFD|\uFFFD|\uFFFD|\u00A0"},
        {"\t\r\x08", "\uFFFD\uFFFD\uFFFD"},
        {"\xE0\x82\x9B|cut\xE2\x94", "\uFFFD|cut\uFFFD\uFFFD"}, // an overlong CSI; a sequence cut short
        {"\xED\xA0\x80|\xF4\x90\x80\x80", "\uFFFD|\uFFFD"},     // a surrogate; past U+10FFFF
        {"\xF0\x9F\x8E\xB5 ░▒▓", "\xF0\x9F\x8E\xB5 ░▒▓"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::printable(c.text), c.shown) << c.shown;
}

} // namespace
