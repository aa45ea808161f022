// The crunched-screen decoder against the framebuffer of a freshly powered-on PC. Before each decode the
// whole colour text segment is filled with a marker cell, so every test sees exactly which cells the block
// wrote and that it wrote nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bios/power_on.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/uncrunch.h"

namespace {

// Runs uncrunchScreen over small hand-written blocks and checks colour text memory word by word.
// The fixture powers the machine on and fills the segment once per test; decode then passes on a
// block with its length and destination, and word reads one cell back by index. A table pairs
// blocks with the spans of cells they should leave, from which the parameterised test builds a
// whole expected segment. Two further tests cover consecutive decodes and the CrunchedScreen
// overload.
constexpr std::uint16_t marker = 0xFF00; // character 0, blinking white on white: no test block writes it
// 8000h words are the full 64 KiB, so the last byte offset, FFFEh, still fits the 16-bit offset.
constexpr int segmentWords = 0x8000;

// Row and column count from the start of the segment, not from the destination.
struct Span {
    int row, column;
    std::string text; // each character one cell
    std::uint8_t attribute;
};

struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int length; // -1: all of bytes; bytes beyond the length are bait that must not be decoded
    std::vector<Span> expected;
    // A byte offset, two per cell: destination 10 puts the first character in column 5.
    std::uint16_t destination = 0;
};

class UncrunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Power-on comes before the fill, so nothing it leaves in the segment can pass for decoded
        // output.
        bios::powerOn();
        for (int i = 0; i < segmentWords; ++i)
            pc::storeWord(pc::colourTextSegment, std::uint16_t(2 * i), marker);
    }
    static std::uint16_t word(int index) {
        return pc::peekWord(pc::colourTextSegment, std::uint16_t(2 * index));
    }
    // Decodes from a heap block of exactly the bytes given, so a read beyond them is a sanitizer error too.
    static void decode(const std::vector<std::uint8_t>& bytes, int length, std::uint16_t destination = 0) {
        std::vector<std::uint8_t> block(bytes);
        uncrunchScreen(block.data(), {destination, pc::colourTextSegment}, std::uint16_t(length));
    }
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The cast to an unsigned byte comes first: where char is signed, DBh would otherwise sign-extend
// and overwrite the attribute with FFh.
std::uint16_t cell(char character, std::uint8_t attribute) {
    return std::uint16_t(std::uint8_t(character) | attribute << 8);
}

std::string spaces(int n) {
    return std::string(std::size_t(n), ' ');
}

// Run counts are stored one less than the run: FFh gives 256 spaces, three rows of 80 and 16 more.
// In the long-row case, count 89 writes 90 cells, ten of them in row 1; the new line then goes to
// the start of row 1, not row 2, so C replaces the first and nine remain.
const std::vector<Case> cases = {
    {"LengthZeroWritesNothing", {0x0F, 'A', 0x18, 'B'}, 0, {}},
    {"CharactersBeforeAnyColourCodeAreBlackOnBlack", {'H', 'i'}, -1, {{0, 0, "Hi", 0x00}}},
    {"ForegroundCodeSetsLowNibble", {0x0E, 'x'}, -1, {{0, 0, "x", 0x0E}}},
    {"BackgroundCodeSetsBitsFourToSix", {0x17, 'x'}, -1, {{0, 0, "x", 0x70}}},
    {"ForegroundAfterBackgroundKeepsBackground", {0x14, 0x0E, 'x'}, -1, {{0, 0, "x", 0x4E}}},
    {"BackgroundKeepsBlinkAndForeground", {0x1B, 0x0F, 0x13, 'x'}, -1, {{0, 0, "x", 0xBF}}},
    {"ForegroundKeepsBlink", {0x1B, 0x0A, 'x'}, -1, {{0, 0, "x", 0x8A}}},
    {"TwoBlinkCodesCancel", {0x0F, 0x1B, 0x1B, 'x'}, -1, {{0, 0, "x", 0x0F}}},
    {"SpaceRunOfZeroIsOneSpace", {0x07, 0x19, 0x00, '!'}, -1, {{0, 0, " !", 0x07}}},
    {"SpaceRunOfFFIs256Spaces",
     {0x0E, 0x19, 0xFF, '!'},
     -1,
     {{0, 0, spaces(80), 0x0E},
      {1, 0, spaces(80), 0x0E},
      {2, 0, spaces(80), 0x0E},
      {3, 0, spaces(16) + "!", 0x0E}}},
    {"CharacterRunOfFourIsFiveCells", {0x0C, 0x1A, 0x04, 0x41, 'B'}, -1, {{0, 0, "AAAAAB", 0x0C}}},
    {"CharacterRunStoresAControlCharacter",
     {0x0B, 0x1A, 0x00, 0x10, 0x1A, 0x01, 0x18, 'x'},
     -1,
     {{0, 0, "\x10\x18\x18x", 0x0B}}},
    {"RunAsLastCodeInsideTheLengthIsWhole", {0x0F, 0x1A, 0x02, '*'}, -1, {{0, 0, "***", 0x0F}}},
    {"SpaceRunAsLastCodeInsideTheLengthIsWhole", {0x12, 0x0F, 0x19, 0x03}, -1, {{0, 0, spaces(4), 0x2F}}},
    {"ShortRowThenNewLineLeavesTheRestOfTheRow",
     {0x0F, 'A', 'B', 0x18, 'C'},
     -1,
     {{0, 0, "AB", 0x0F}, {1, 0, "C", 0x0F}}},
    {"LongRowRunsOnAndNewLineCountsFromItsLineStart",
     {0x0F, 0x1A, 89, '#', 0x18, 'C', 0x18, 'D'},
     -1,
     {{0, 0, std::string(80, '#'), 0x0F}, {1, 0, std::string("C").append(9, '#'), 0x0F}, {2, 0, "D", 0x0F}}},
    {"NewLinesInARowSkipRows", {0x18, 0x18, 0x09, 'A'}, -1, {{2, 0, "A", 0x09}}},
    {"AttributeCarriesAcrossNewLines", {0x13, 0x0D, 0x18, 'A'}, -1, {{1, 0, "A", 0x3D}}},
    {"CodesOneCToOneFConsumeOneByteAndChangeNothing",
     {0x0E, 0x1C, 0x1D, 0x1E, 0x1F, 'x', 0x1C, 'y'},
     -1,
     {{0, 0, "xy", 0x0E}}},
    {"TruncatedCharacterRunIsDropped", {0x0F, 'A', 0x1A, 0x05, 'Z', 'Z'}, 4, {{0, 0, "A", 0x0F}}},
    {"CharacterRunWithoutItsCountIsDropped", {0x0F, 'A', 0x1A, 0x05, 'Z'}, 3, {{0, 0, "A", 0x0F}}},
    {"SpaceRunWithoutItsCountIsDropped", {0x0F, 'A', 0x19, 0x05, 'Z'}, 3, {{0, 0, "A", 0x0F}}},
    {"BytesBeyondTheLengthAreNotDecoded", {0x0F, 'A', 'B', 'C'}, 2, {{0, 0, "A", 0x0F}}},
    {"RowsCountFromTheDestination", {0x0F, 'A', 0x18, 'B'}, -1, {{0, 5, "A", 0x0F}, {1, 5, "B", 0x0F}}, 10},
};

class UncrunchCase : public UncrunchTest, public ::testing::WithParamInterface<Case> {};

TEST_P(UncrunchCase, WritesExactlyTheExpectedCells) {
    const Case& c = GetParam();
    decode(c.bytes, c.length < 0 ? int(c.bytes.size()) : c.length, c.destination);

    // Starting from markers makes a stray write anywhere in the segment fail, not just a wrong
    // cell in a span.
    std::vector<std::uint16_t> expected(segmentWords, marker);
    for (const Span& s : c.expected)
        for (std::size_t i = 0; i < s.text.size(); ++i)
            expected[s.row * 80 + s.column + i] = cell(s.text[i], s.attribute);
    // ASSERT stops at the first wrong cell, where EXPECT could report thousands.
    for (int i = 0; i < segmentWords; ++i)
        ASSERT_EQ(word(i), expected[i]) << "row " << i / 80 << ", column " << i % 80;
}

INSTANTIATE_TEST_SUITE_P(Codes, UncrunchCase, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique.
                             return std::string(info.param.name);
                         });

TEST_F(UncrunchTest, EveryCallStartsBlackOnBlackAtItsDestination) {
    decode({0x1B, 0x0F, 0x14, 'A', 0x18, 0x18}, 6);
    // No refill happens between the two decodes, so B lands on the A of the first.
    decode({'B'}, 1);
    EXPECT_EQ(word(0), cell('B', 0x00)); // neither the attribute nor the line position carried over
    // Word 160 is row 2, where B would have gone had the two new lines carried over.
    EXPECT_EQ(word(160), marker);
}

TEST_F(UncrunchTest, DecodesThroughTheCrunchedScreenView) {
    static const std::uint8_t block[] = {0x0A, 0x1A, 0x02, 0xDB, 0x18, 0x19, 0x01, 'o', 'k'};
    const CrunchedScreen screen = crunchedScreen(block);
    ASSERT_EQ(screen.length, sizeof block);
    uncrunchScreen(screen, {0, pc::colourTextSegment});
    EXPECT_EQ(word(0), cell('\xDB', 0x0A));
    EXPECT_EQ(word(2), cell('\xDB', 0x0A));
    // Count 2 fills words 0 to 2, so word 3 must be untouched.
    EXPECT_EQ(word(3), marker);
    EXPECT_EQ(word(80), cell(' ', 0x0A));
    EXPECT_EQ(word(82), cell('o', 0x0A));
    EXPECT_EQ(word(83), cell('k', 0x0A));
    EXPECT_EQ(word(84), marker);
}

} // namespace
