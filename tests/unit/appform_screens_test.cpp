// The form program's four built-in crunched screens: their encoding, and what they show once decoded
// into the text framebuffer of a freshly powered-on PC (filled with a marker cell first, so cells that a
// screen leaves alone are seen as such).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bios/power_on.h"
#include "crunched_walk.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/uncrunch.h"
#include "screens/screens.h"

namespace {

// Character 0 under attribute 0xFF. A decoded cell holding this very word would pass for one left
// alone, so the value has to stay outside what the screens draw.
constexpr std::uint16_t marker = 0xFF00;
// 0xFA, the small centred dot of code page 437, standing in the cells of an unfilled field.
constexpr std::uint8_t fieldDot = 250;
// Colour numbers as they sit in either nibble of an attribute byte: 0x5F is white on magenta. The
// enum is unscoped so that its names compare directly with the nibbles and go into a
// std::set<int>.
enum Colour : std::uint8_t {
    black = 0,
    blue = 1,
    green = 2,
    red = 4,
    magenta = 5,
    lightGrey = 7,
    darkGrey = 8,
    lightBlue = 9,
    lightGreen = 10,
    yellow = 14,
    white = 15
};

// What the encoding tests expect of one screen: its size in bytes and how many cells the codes of
// a row draw, whatever those cells look like.
struct Block {
    const char* name;
    CrunchedScreen screen;
    std::uint16_t length;
    // The same for all 50 rows of a screen. The menu's 78 leaves the last two columns of the
    // framebuffer alone, which the menu tests check from the decoded side.
    int cellsPerRow;
};

// A screen edited on purpose needs its new byte count here, and its texts and places in the tables
// or tests further down.
const Block blocks[] = {
    {"menu", crunchedScreen(appform::menuScreen), 2044, 78},
    {"bbsForm", crunchedScreen(appform::bbsFormScreen), 1657, 80},
    {"coderForm", crunchedScreen(appform::coderFormScreen), 1545, 80},
    {"musicianForm", crunchedScreen(appform::musicianFormScreen), 1635, 80},
};

// googletest finds this by argument-dependent lookup, so it must stay in Block's own namespace.
// Without it a failing test would describe its parameter as a dump of raw bytes.
void PrintTo(const Block& b, std::ostream* out) {
    *out << b.name;
}

// ---- the encoding ----------------------------------------------------------------------------------------

class CrunchedBlock : public ::testing::TestWithParam<Block> {};

// Checks the bytes without decoding them to the screen. Fifty new lines together with fifty rows
// mean that the last row is closed by a new line too. The size is asserted, not just expected,
// because the loop then indexes cellsInRow up to 49.
TEST_P(CrunchedBlock, HasItsLengthRowsAndCellsPerRow) {
    const Block& b = GetParam();
    EXPECT_EQ(b.screen.length, b.length);
    const CrunchedWalk w = walkCrunched(b.screen);
    EXPECT_TRUE(w.endsOnCodeBoundary);
    EXPECT_EQ(w.newLines, 50);
    ASSERT_EQ(w.cellsInRow.size(), 50u);
    for (int row = 0; row < 50; ++row) EXPECT_EQ(w.cellsInRow[row], b.cellsPerRow) << "row " << row;
}

// Codes below 0x18 set colours and 0x18 is the new line. Starting with two colour codes keeps the
// first cells from depending on whatever attribute the decoder begins with. The upper bound is
// applied to w.codes and not to the raw bytes, since the letters drawn lie far above 0x1B.
TEST_P(CrunchedBlock, BeginsWithColourCodesEndsWithANewLineAndUsesNoBlinkOrIdleCodes) {
    const Block& b = GetParam();
    EXPECT_LT(b.screen.bytes[0], 0x18);
    EXPECT_LT(b.screen.bytes[1], 0x18);
    EXPECT_EQ(b.screen.bytes[b.length - 1], 0x18);
    const CrunchedWalk w = walkCrunched(b.screen);
    for (std::uint8_t code : w.codes) EXPECT_LT(code, 0x1B) << "code " << int(code);
}

// The block's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Screens, CrunchedBlock, ::testing::ValuesIn(blocks),
                         [](const ::testing::TestParamInfo<Block>& info) {
                             return std::string(info.param.name);
                         });

// ---- what the screens show -------------------------------------------------------------------------------

class DecodedScreen : public ::testing::Test {
  protected:
    // The order matters: the PC is powered on, then filled with the marker, then drawn on, so that
    // whatever differs from the marker afterwards was written by the decoder. The fill covers the
    // whole 64 KB segment, 0x8000 words with the last at offset 0xFFFE, so writes below the
    // fiftieth row show as well.
    void show(CrunchedScreen screen) {
        bios::powerOn();
        for (int i = 0; i < 0x8000; ++i) pc::storeWord(pc::colourTextSegment, std::uint16_t(2 * i), marker);
        // Offset 0 of the segment is the top left cell; the offset comes before the segment in
        // this pair.
        uncrunchScreen(screen, {0, pc::colourTextSegment});
    }
    // Two bytes a cell, 80 cells a row: column 0 of row 50 is at 50 * 80 * 2 = 8000. The column is
    // not checked, so 80 reads the first cell of the next row.
    static std::uint16_t cell(int column, int row) {
        return pc::peekWord(pc::colourTextSegment, std::uint16_t((row * 80 + column) * 2));
    }
    // A cell holds its character in the low byte and its attribute in the high one: 0x5F41 is a
    // white A on magenta.
    static std::uint8_t character(int column, int row) { return cell(column, row) & 0xFF; }
    static std::uint8_t attribute(int column, int row) { return cell(column, row) >> 8; }
    static std::uint8_t foreground(int column, int row) { return attribute(column, row) & 0x0F; }
    // Takes all four upper bits, so bit 7 counts as a bright background and not as blinking; light
    // green, 10, can be a background here.
    static std::uint8_t background(int column, int row) { return attribute(column, row) >> 4; }
    // Bytes are taken as they stand in code page 437, which agrees with the ASCII of the expected
    // strings.
    static std::string text(int column, int row, std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) s += char(character(column + int(i), row));
        return s;
    }
    // The colour a cell shows when it is a space or a full block.
    static int solidColour(int column, int row) {
        // 0xA020, a space on light green, and 0x0ADB, a light green full block, look the same, and
        // the encoder is free to use either. Any other character gives -1, which equals no colour
        // and so fails the comparison.
        const std::uint8_t c = character(column, row);
        if (c == ' ') return background(column, row);
        if (c == 0xDB) return foreground(column, row);
        return -1;
    }

    // Text at a place, each of its non-space characters in the given foreground and background.
    void expectText(int column, int row, const std::string& s, std::uint8_t fg, std::uint8_t bg) {
        // Compares the whole string first, blanks included, so a shifted or missing space is
        // caught here although the colour loop passes over spaces.
        EXPECT_EQ(text(column, row, s.size()), s) << "row " << row << ", column " << column;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // A space shows no foreground, so its lower nibble may hold anything. Its background
            // is not looked at here either; the test for magenta covers that.
            if (s[i] == ' ') continue;
            EXPECT_EQ(foreground(column + int(i), row), fg) << "'" << s[i] << "' at row " << row;
            EXPECT_EQ(background(column + int(i), row), bg) << "'" << s[i] << "' at row " << row;
        }
    }
};

// Ranks the three shades a field or the group's name runs through: dark grey 0, light grey 1,
// white 2. Other colours, black among them, give -1, so a check for at least 0 also rejects a
// colour that does not belong.
int brightness(std::uint8_t colour) {
    return colour == darkGrey ? 0 : colour == lightGrey ? 1 : colour == white ? 2 : -1;
}

// ---- the forms -------------------------------------------------------------------------------------------

struct Field {
    // Zero-based. The column is that of the first dot, not of the bracket: {14, 48, 3} has dots at
    // 48 to 50, its brackets at 47 and 51.
    int row, column, cells;
    std::string question; // empty: the field stands alone, its bracket at column 0
};

struct Text {
    int row, column;
    std::string text;
};

// What one form must show, by place. The same tests run over every entry, so a form that lacks
// something, such as extra question lines, leaves that list empty.
struct Form {
    const char* name;
    CrunchedScreen screen;
    // Where the three typed letters of the tag start on row 0; the large tag drawn in lines has
    // its own place below.
    int tagColumn;
    int applicationColumn, applicationRow;
    std::vector<Field> fields;
    std::vector<Text> questionLines; // texts in white that are not followed by a field
    // The top left corner of the drawn tag, which is six rows high on each form.
    int drawnTagRow, drawnTagColumn;
    std::vector<Text> closingLines; // light grey
};

// Must stand above the table: both are initialised at run time in the order they are written, and
// the table copies this string into its closing lines.
const std::string email = "vyo@example.org";

// The texts are compared character by character, so they repeat the spelling on the screens. A
// question's field column follows from its length: "Please enter your handle:" has 25 characters,
// then come a blank at 25, the bracket at 26 and the first dot at 27.
const std::vector<Form> forms = {
    {"bbsForm",
     crunchedScreen(appform::bbsFormScreen),
     38,
     34,
     11,
     {
         {14, 48, 3, "Enter 3 charecters we can use to identify you:"},
         {16, 27, 12, "Please enter your handle:"},
         {18, 29, 12, "Please enter your BBS name:"},
         {20, 31, 15, "Please enter your BBS Number:"},
         {24, 39, 15, "Please enter your voice phone number:"},
         {26, 31, 9, "Which country is your BBS in?"},
         {28, 44, 9, "Which area of that country is your BBS in?"},
         {30, 36, 2, "How many nodes does your BBS have?"},
         {32, 45, 4, "How long has your BBS been running? (MM/YY)"},
         {34, 50, 3, "On average, how many callers do you get per day?"},
         {39, 1, 3, ""},
     },
     {
         {21, 0, "(If more than one, enter the first)"},
         {36, 0, "How would you like to get our files?"},
         {37, 0, "Please enter BBS for calling The Wraith's BBS, FTP for getting them by FTP."},
     },
     39,
     23,
     {
         {45, 0, "When you have completed this questionare a file called BBSAPP.??? will be"},
         {46, 0, "created.  Please either upload this to The Wraith's BBS (see vyo.nfo file),"},
         {47, 0, "or email it to: " + email},
     }},
    {"coderForm",
     crunchedScreen(appform::coderFormScreen),
     36,
     30,
     11,
     {
         {16, 56, 3, "Please enter three letters we can use to identify you:"},
         {18, 27, 12, "Please enter your handle:"},
         {20, 30, 12, "Please enter your real name:"},
         {22, 35, 23, "Please enter your e-mail address:"},
         {24, 33, 37, "Which languages do you code in?"},
         {26, 63, 1, "Are you willing to share your source code with other members?"},
         {28, 75, 1, "Are you able/willing to write sound playing routines for ALL major cards?"},
         {30, 55, 1, "Are you willing to help other member's in their code?"},
         {32, 48, 2, "How many years have you been coding on the PC?"},
     },
     {},
     35,
     24,
     {
         {42, 0, "When you have completed this questionare a file called CODERAPP.??? will be"},
         {43, 0, "created.  Please either upload this to The Wraith's BBS, or email it to:"},
         {44, 0, email},
         {45, 0, "A reply will be made as soon as possible."},
     }},
    {"musicianForm",
     crunchedScreen(appform::musicianFormScreen),
     38,
     33,
     12,
     {
         {16, 57, 3, "Please enter three initials we can use to identify you:"},
         {18, 27, 12, "Please enter your handle:"},
         {20, 31, 12, "Please enter your real name :"},
         {22, 34, 24, "Please enter your email address:"},
         {24, 45, 3, "What file format to you prefer to write in?"},
         {26, 49, 24, "What style(s) would you refer to your music as?"},
         {28, 49, 12, "Do you prefer working alone or writing jointly?"},
         {30, 55, 1, "Do you use more of your own samples than ripped ones?"},
     },
     {},
     33,
     26,
     {
         {40, 0, "When you have completed this questionare a file called musoapp.??? will be"},
         {41, 0, "created.  Please either upload this to The Wraith's BBS, or email it to:"},
         {42, 0, email},
     }},
};

void PrintTo(const Form& f, std::ostream* out) {
    *out << f.name;
}

// DecodedScreen is already a googletest Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base along.
class FormScreen : public DecodedScreen, public ::testing::WithParamInterface<Form> {
  protected:
    void SetUp() override { show(GetParam().screen); }
};

// expectText looks just at the cells it is given, so the loop covers the other 77 columns of row
// 0.
TEST_P(FormScreen, ShowsTheTagAndApplicationInLightGrey) {
    const Form& f = GetParam();
    expectText(f.tagColumn, 0, "VyO", lightGrey, magenta);
    expectText(f.applicationColumn, f.applicationRow, "Application", lightGrey, magenta);
    // Nothing else is written on the tag's row but blanks.
    for (int column = 0; column < 80; ++column) {
        if (column < f.tagColumn || column >= f.tagColumn + 3) {
            EXPECT_EQ(character(column, 0), ' ');
        }
    }
}

TEST_P(FormScreen, EveryQuestionStandsAtColumnZeroWithItsBracketedFieldAtTheTablesPlace) {
    for (const Field& field : GetParam().fields) {
        SCOPED_TRACE("field at row " + std::to_string(field.row));
        if (!field.question.empty()) {
            // Guards the table itself: one blank and one bracket stand between the question and
            // the first dot. A mistyped row ends the test here instead of producing a string of
            // misleading cell failures.
            ASSERT_EQ(field.column, int(field.question.size()) + 2);
            expectText(0, field.row, field.question, white, magenta);
            // The blank between question and bracket still belongs to the magenta page; the black
            // of the field starts at the bracket.
            EXPECT_EQ(character(int(field.question.size()), field.row), ' ');
            EXPECT_EQ(background(int(field.question.size()), field.row), magenta);
        } else {
            EXPECT_EQ(field.column, 1);
        }
        expectText(field.column - 1, field.row, "[", green, black);
        expectText(field.column + field.cells, field.row, "]", green, black);
        // Starting from 0 makes the first cell fail as well if its colour is none of the three
        // shades, since brightness then gives -1.
        int previous = 0;
        for (int i = 0; i < field.cells; ++i) {
            const int column = field.column + i;
            EXPECT_EQ(character(column, field.row), fieldDot) << "cell " << i;
            EXPECT_EQ(background(column, field.row), black) << "cell " << i;
            const int shade = brightness(foreground(column, field.row));
            EXPECT_GE(shade, previous) << "cell " << i << " is darker than the one before it";
            previous = shade;
        }
        // The dots brighten from left to right. Fields of one or two cells have no room for all
        // three shades, so just the rule that no cell is darker than the one before applies to
        // them.
        if (field.cells >= 3) {
            EXPECT_EQ(foreground(field.column, field.row), darkGrey);
            EXPECT_EQ(foreground(field.column + field.cells - 1, field.row), white);
        }
        // With an even number of cells this is the right one of the middle two: cell 6 of 12.
        // Three-cell fields are left out, so their middle shade is held only by the ordering
        // above.
        if (field.cells >= 5) {
            EXPECT_EQ(foreground(field.column + field.cells / 2, field.row), lightGrey)
                << "the middle of the field";
        }
    }
}

// The coder and musician forms have no extra question lines, so for them the first loop does
// nothing.
TEST_P(FormScreen, ShowsTheOtherQuestionLinesInWhiteAndTheClosingLinesInLightGrey) {
    for (const Text& t : GetParam().questionLines) expectText(t.column, t.row, t.text, white, magenta);
    for (const Text& t : GetParam().closingLines) expectText(t.column, t.row, t.text, lightGrey, magenta);
}

TEST_P(FormScreen, EverythingButTheLogoAndTheFieldsIsOnMagenta) {
    const Form& f = GetParam();
    // One number per cell, row * 80 + column, from bracket to bracket: {14, 48, 3} gives 1167 to
    // 1171. These cells are black and are excused from the check below.
    std::set<int> fieldCells;
    for (const Field& field : f.fields)
        for (int column = field.column - 1; column <= field.column + field.cells; ++column)
            fieldCells.insert(field.row * 80 + column);
    for (int row = 0; row < 50; ++row) {
        if (row >= 1 && row <= 10) continue; // the logo's shadow is black
        for (int column = 0; column < 80; ++column) {
            if (!fieldCells.count(row * 80 + column)) {
                EXPECT_EQ(background(column, row), magenta) << "row " << row << ", column " << column;
            }
        }
    }
}

TEST_P(FormScreen, HasAWhiteBlockLetterLogoOnRowsOneToTen) {
    // The full block, the four half blocks (upper, lower, left, right) and the three shades of
    // code page 437.
    const std::string blocks = "\xDB\xDF\xDC\xDD\xDE\xB0\xB1\xB2";
    // A floor for each row, not an exact picture: the logo may be redrawn as long as no row of it
    // falls under ten white block cells.
    for (int row = 1; row <= 10; ++row) {
        int whiteBlocks = 0;
        for (int column = 0; column < 80; ++column)
            if (blocks.find(char(character(column, row))) != std::string::npos &&
                foreground(column, row) == white)
                ++whiteBlocks;
        EXPECT_GE(whiteBlocks, 10) << "row " << row;
    }
}

TEST_P(FormScreen, DrawsTheTagInBoxDrawingLinesOfBlueLightBlueAndWhite) {
    const Form& f = GetParam();
    // Code page 437 keeps its single and double box lines together in this range; the shades end
    // just below it at 0xB2 and the full block follows at 0xDB, so neither counts as a line.
    auto isLine = [](std::uint8_t c) { return c >= 0xB3 && c <= 0xDA; };
    bool touchesFirstColumn = false;
    // Fixes the drawing's left edge and height. The column before it must be free of lines, and at
    // least one row must have a line in the first column, so a drawing shifted either way fails.
    for (int row = f.drawnTagRow; row < f.drawnTagRow + 6; ++row) {
        int lines = 0;
        EXPECT_FALSE(isLine(character(f.drawnTagColumn - 1, row))) << "row " << row;
        for (int column = f.drawnTagColumn; column < 80; ++column) {
            if (!isLine(character(column, row))) continue;
            ++lines;
            const std::uint8_t fg = foreground(column, row);
            EXPECT_TRUE(fg == blue || fg == lightBlue || fg == white)
                << "row " << row << ", column " << column;
        }
        EXPECT_GT(lines, 0) << "row " << row;
        touchesFirstColumn |= isLine(character(f.drawnTagColumn, row));
    }
    EXPECT_TRUE(touchesFirstColumn);
    // With lines required in each of the six rows, clear rows just above and below make the height
    // exactly six.
    for (int column = 0; column < 80; ++column) {
        EXPECT_FALSE(isLine(character(column, f.drawnTagRow - 1)));
        EXPECT_FALSE(isLine(character(column, f.drawnTagRow + 6)));
    }
}

// Uses ASSERT in the loop so that a screen that was not drawn stops at its first marker instead of
// reporting 4000 cells. Row 50 shows that the closing new line writes nothing.
TEST_P(FormScreen, WritesAllEightyCellsOfFiftyRowsAndNothingBelow) {
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 80; ++column) ASSERT_NE(cell(column, row), marker);
    for (int column = 0; column < 80; ++column) EXPECT_EQ(cell(column, 50), marker);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormScreen, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return std::string(info.param.name);
                         });

// Run on DecodedScreen itself because one form alone has the pillars; that fixture draws nothing
// by default, so the screen is shown here.
TEST_F(DecodedScreen, MusicianLogoHasTwoPillarsReachingDownToRowTwelve) {
    show(crunchedScreen(appform::musicianFormScreen));
    for (int row = 11; row <= 12; ++row)
        for (int left : {6, 74}) {
            // The underscore keeps the counter from hiding the colour white, which the loop
            // compares with. Three of the five columns are enough, which leaves room for ragged
            // edges.
            int white_ = 0;
            for (int column = left; column < left + 5; ++column)
                if (character(column, row) != ' ' && foreground(column, row) == white) ++white_;
            EXPECT_GE(white_, 3) << "pillar at column " << left << ", row " << row;
            // Blanks on both sides set the width to five columns at most: 6 to 10 and 74 to 78,
            // the second pillar's right neighbour being column 79.
            EXPECT_EQ(character(left - 1, row), ' ');
            EXPECT_EQ(character(left + 5, row), ' ');
        }
}

// ---- the menu --------------------------------------------------------------------------------------------

class MenuScreen : public DecodedScreen {
  protected:
    void SetUp() override { show(crunchedScreen(appform::menuScreen)); }
};

// A new line has to move on to the next row without padding the current one, so columns 78 and 79
// keep the marker right down the screen.
TEST_F(MenuScreen, WritesSeventyEightCellsOfFiftyRows) {
    for (int row = 0; row < 50; ++row) {
        for (int column = 0; column < 78; ++column) ASSERT_NE(cell(column, row), marker);
        EXPECT_EQ(cell(78, row), marker);
        EXPECT_EQ(cell(79, row), marker);
    }
    for (int column = 0; column < 80; ++column) EXPECT_EQ(cell(column, 50), marker);
}

TEST_F(MenuScreen, RowsTwentyFourOnAreThreeSolidPanels) {
    for (int row = 24; row < 50; ++row)
        for (int column = 0; column < 78; ++column) {
            // Black dividers at columns 0, 25 and 51 leave panels of 24, 25 and 26 columns: 1 to
            // 24, 26 to 50 and 52 to 77.
            const int expected = column == 0 || column == 25 || column == 51 ? black
                                 : column < 25                               ? lightGreen
                                 : column < 51                               ? yellow
                                                                             : red;
            EXPECT_EQ(solidColour(column, row), expected) << "row " << row << ", column " << column;
        }
}

// These are the cells the program later writes its labels over, eight wide from column 35, with
// Coder on row 30 and Exit on row 33. Here just the full block is accepted, not a space on yellow.
TEST_F(MenuScreen, TheMenuItemsStandOnTheYellowPanel) {
    for (int row = 30; row <= 33; ++row)
        for (int column = 35; column < 43; ++column) {
            EXPECT_EQ(character(column, row), 0xDB);
            EXPECT_EQ(foreground(column, row), yellow);
        }
}

// The twelve characters fill columns 52 to 63, with a blank on either side. The space inside the
// name has no visible shade and is left out, so eleven shades are compared.
TEST_F(MenuScreen, RowTwentyThreeCarriesTheGroupsNameShadedThereAndBack) {
    const std::string name = "Veylan Order";
    EXPECT_EQ(text(52, 23, name.size()), name);
    std::vector<int> shades;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ' ') continue;
        EXPECT_EQ(background(52 + int(i), 23), black);
        shades.push_back(brightness(foreground(52 + int(i), 23)));
        EXPECT_GE(shades.back(), 0) << "'" << name[i] << "' is not grey or white";
    }
    EXPECT_EQ(shades.front(), 0);
    EXPECT_EQ(shades.back(), 0);
    // The first of the brightest letters. For 0 0 1 1 2 2 2 1 1 0 0 it is the fifth: read forwards
    // up to it the shades rise, and read backwards from the end down to it they rise too, so the
    // name brightens once and darkens once.
    const auto peak = std::max_element(shades.begin(), shades.end());
    EXPECT_EQ(*peak, 2);
    EXPECT_TRUE(std::is_sorted(shades.begin(), peak + 1));
    EXPECT_TRUE(std::is_sorted(shades.rbegin(), std::make_reverse_iterator(peak)));
    EXPECT_EQ(character(51, 23), ' ');
    EXPECT_EQ(character(64, 23), ' ');
}

// The top 23 rows, above the line with the name. The set of allowed colours is wider than what
// must appear: black and the two greys may be missing, the other four may not.
TEST_F(MenuScreen, ThePictureIsBlockGraphicsInItsSevenColours) {
    const std::set<int> colours = {black, red, lightGreen, yellow, darkGrey, lightGrey, white};
    const std::string blocks = "\xDB\xDF\xDC\xDD\xDE\xB0\xB1\xB2";
    std::set<int> shown;
    int blockCells = 0;
    for (int row = 0; row < 23; ++row)
        for (int column = 0; column < 78; ++column) {
            const std::uint8_t c = character(column, row);
            const bool isBlock = blocks.find(char(c)) != std::string::npos;
            blockCells += isBlock;
            // Counts a colour only where it can be seen: a space hides its foreground and a full
            // block its background, so a leftover nibble under either does not matter.
            if (c != ' ') shown.insert(foreground(column, row));
            if (c != 0xDB) shown.insert(background(column, row));
        }
    for (int colour : shown) EXPECT_TRUE(colours.count(colour)) << "colour " << colour;
    EXPECT_TRUE(shown.count(lightGreen) && shown.count(yellow) && shown.count(red) && shown.count(white));
    // Out of 23 * 78 = 1794 cells.
    EXPECT_GT(blockCells, 400); // a large picture, not a few strokes
}

} // namespace
