// The intro's end picture: its crunched encoding (length, rows, cells per row, codes) and what it shows
// once decoded into the text framebuffer over the blanks a mode change leaves.
#include <cctype>
#include <string>
#include <vector>

#include "ad_lines.h"
#include "crunched_walk.h"
#include "end_screen.h"
#include "pc/pc.h"
#include "pc_fixture.h"
#include "screen/uncrunch.h"

namespace {

constexpr int rows = 23;

// The end picture's codes walked as the decoder reads them.
CrunchedWalk walk() {
    return walkCrunched(crunchedScreen(adintro::endScreen));
}

TEST(EndScreen, EncodingHasItsLengthAndRows) {
    EXPECT_EQ(sizeof adintro::endScreen, 1631u);
    const CrunchedWalk w = walk();
    ASSERT_EQ(w.cellsInRow.size(), std::size_t(rows));
    int shortest = 80, longest = 0;
    for (int cells : w.cellsInRow) shortest = std::min(shortest, cells), longest = std::max(longest, cells);
    EXPECT_EQ(shortest, 51);
    EXPECT_EQ(longest, 80);
    EXPECT_LT(adintro::endScreen[0], 0x18);
    EXPECT_LT(adintro::endScreen[1], 0x18);
    EXPECT_EQ(adintro::endScreen[sizeof adintro::endScreen - 1], crunchNewLine);
    for (std::uint8_t code : w.codes) EXPECT_LT(code, crunchBlink) << int(code);
}

class EndScreenShown : public PcTest {
  protected:
    std::vector<int> cellsInRow = walk().cellsInRow;

    void SetUp() override {
        PcTest::SetUp(); // mode 3: blanks, light grey on black
        uncrunchScreen(crunchedScreen(adintro::endScreen), {0, pc::colourTextSegment});
    }
    static std::uint8_t character(int column, int row) { return std::uint8_t(cell(column, row)); }
    // Where `text` stands in rows [top, bottom) and columns [left, right); {-1, -1} if it does not.
    static std::pair<int, int> find(const std::string& text, int top, int bottom, int left, int right) {
        for (int row = top; row < bottom; ++row) {
            const auto at = rowText(row).find(text);
            if (at != std::string::npos && int(at) >= left && int(at + text.size()) <= right)
                return {row, int(at)};
        }
        return {-1, -1};
    }
    static bool isFrame(std::uint8_t c) { return c >= 0xB3 && c <= 0xDA; } // box drawing
    // A framed box around the text: its sides left and right of it, its corners above those (the top
    // edge may carry a label), its bottom edge all along under it.
    static void expectFramed(std::pair<int, int> at, std::size_t length) {
        const auto [row, column] = at;
        ASSERT_GE(row, 1);
        const std::string line = rowText(row);
        const auto left = line.find_last_not_of(' ', std::size_t(column) - 1);
        const auto right = line.find_first_not_of(' ', std::size_t(column) + length);
        ASSERT_NE(left, std::string::npos);
        ASSERT_NE(right, std::string::npos);
        for (auto c : {left, right}) {
            EXPECT_TRUE(isFrame(character(int(c), row))) << "side at column " << c;
            EXPECT_TRUE(isFrame(character(int(c), row - 1))) << "corner above column " << c;
        }
        for (auto c = left; c <= right; ++c)
            EXPECT_TRUE(isFrame(character(int(c), row + 1))) << "below column " << c;
    }
};

TEST_F(EndScreenShown, BoxesHoldTheBoardsDetailsInTheirCorners) {
    const auto hours = find("21:00-06:00", 0, 6, 0, 40);
    ASSERT_NE(hours.first, -1) << "opening hours at the top left";
    expectFramed(hours, 11);

    // The telephone number of the third line in international notation: +, then the same digits.
    std::string digits;
    for (char c : adintro::adLines[2].view())
        if (c >= '0' && c <= '9') digits += c;
    std::pair<int, int> phone{-1, -1};
    std::size_t phoneLength = 0;
    for (int row = 0; row < 6 && phone.first < 0; ++row) {
        const std::string line = rowText(row);
        const auto plus = line.find('+');
        if (plus == std::string::npos || plus < 40) continue;
        // The number runs on in digits, with single blanks or dashes between them.
        std::string shown;
        std::size_t end = plus + 1;
        while (end < line.size()) {
            const bool digit = std::isdigit(std::uint8_t(line[end]));
            const bool gap = (line[end] == ' ' || line[end] == '-') && end + 1 < line.size() &&
                             std::isdigit(std::uint8_t(line[end + 1]));
            if (!digit && !gap) break;
            if (digit) shown += line[end];
            ++end;
        }
        if (shown == digits) phone = {row, int(plus)}, phoneLength = end - plus;
    }
    ASSERT_NE(phone.first, -1) << "+" << digits << " at the top right";
    expectFramed(phone, phoneLength);

    const auto whq = find("Veylan Order WHQ", 17, rows, 0, 40);
    ASSERT_NE(whq.first, -1) << "the group's full name and WHQ at the bottom left";
    expectFramed(whq, 16);
    const auto distro = find("mORBID/Bleak/Nightcraft distro", 17, rows, 40, 80);
    ASSERT_NE(distro.first, -1) << "the distro groups at the bottom right";
    expectFramed(distro, 30);
}

TEST_F(EndScreenShown, ALogoInBlockAndShadeCharactersInTheMiddle) {
    int blocks = 0, leftmost = 80, rightmost = 0;
    for (int row = 3; row < 18; ++row)
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t c = character(column, row);
            if (c == 0xDB || c == 0xDC || c == 0xDF || (c >= 0xB0 && c <= 0xB2)) {
                ++blocks;
                leftmost = std::min(leftmost, column), rightmost = std::max(rightmost, column);
            }
        }
    EXPECT_GT(blocks, 200);
    EXPECT_LT(std::abs((leftmost + rightmost) / 2 - 40), 6) << leftmost << "-" << rightmost;
}

TEST_F(EndScreenShown, RowsEndAtTheirLastNonBlankAndTheRestKeepsTheModesBlanks) {
    for (int row = 0; row < 25; ++row) {
        const int cells = row < rows ? cellsInRow[std::size_t(row)] : 0;
        if (cells > 0) {
            EXPECT_NE(character(cells - 1, row), ' ') << "row " << row;
        }
        for (int column = cells; column < 80; ++column)
            ASSERT_EQ(cell(column, row), 0x0720) << "row " << row << ", column " << column;
    }
}

} // namespace
