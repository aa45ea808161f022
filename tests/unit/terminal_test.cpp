// The terminal front end: keys decoded from what the terminal sends, the screen writer's redraws and
// cursor, and the text and graphics pictures composed for a terminal's cells.
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/bios.h"
#include "bios/cp437.h"
#include "bios/keyboard.h"
#include "pc/devices/devices.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc_fixture.h"

namespace {

using host::tty::Cell;
using host::tty::CursorShape;
using host::tty::InputDecoder;
using KeyEvent = host::KeyAction;
using host::tty::Picture;
using host::tty::terminalDefault;

// The high byte of a key word is the scan code and the low byte the character, so 0x1E61 is the A
// key typing 'a' (0x61). Cursor and function keys have a low byte of 0, as in 0x3B00 for F1.
KeyEvent key(std::uint16_t word) {
    return host::pushKey(word);
}
// The kind alone tells this event from a typed key, so no key word is given.
const KeyEvent ctrlBreak{KeyEvent::Kind::ctrlBreak};

// ---- the keyboard's bytes ------------------------------------------------------------------------

struct DecoderCase {
    // Shown with a failure and also turned into the test's name, so two cases must not differ in
    // punctuation alone.
    const char* name;
    std::string bytes;
    // In typing order; the comparison is of whole vectors, so an extra event fails a case as much
    // as a missing one.
    std::vector<KeyEvent> expected;
};

class DecoderTable : public ::testing::TestWithParam<DecoderCase> {};

// Each case gets a fresh decoder and a single feed with no flush. The last check demands that
// nothing is held back, so an input that ends inside a sequence doesn't belong in this table;
// those are tested below with flush().
TEST_P(DecoderTable, DecodesWhatArrivesInOneRead) {
    const DecoderCase& c = GetParam();
    InputDecoder decoder;
    std::vector<KeyEvent> out;
    decoder.feed(c.bytes, out);
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_FALSE(decoder.waiting()) << c.name;
}

using namespace bios::key;

// A hex escape takes in every hex digit that follows it, so ESC before a letter from a to f, or
// before a digit, has to be split into two literals. Modifiers in arrow sequences are ignored: ESC
// [ 1 ; 5 A is plain Up. A letter outside ASCII has scan code 0: C3 A9 is U+00E9, code 0x82 in
// CP437, hence 0x0082. The case with an unclosed ESC [ 200 ~ also shows that an open paste doesn't
// count as waiting.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecoderTable,
    ::testing::Values(
        DecoderCase{"letters and digits", "aZ5 ", {key(0x1E61), key(0x2C5A), key(0x0635), key(0x3920)}},
        DecoderCase{"Ctrl-C is Ctrl-Break", "\x03", {ctrlBreak}},
        DecoderCase{"DEL and BS are Backspace", std::string("\x7f\x08"), {key(backspace), key(backspace)}},
        DecoderCase{"CR and LF are Enter", "\r\n", {key(enter), key(enter)}},
        DecoderCase{"Tab and back-tab", "\t\x1b[Z", {key(tab), key(0x0F00)}},
        DecoderCase{"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {key(up), key(down), key(right), key(left)}},
        DecoderCase{"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {key(up), key(down), key(right), key(left)}},
        DecoderCase{"arrows with modifiers", "\x1b[1;5A\x1b[1;2D", {key(up), key(left)}},
        DecoderCase{"Home and End, three ways",
                    "\x1b[H\x1bOH\x1b[1~\x1b[F\x1bOF\x1b[4~\x1b[7~\x1b[8~",
                    {key(home), key(home), key(home), key(end), key(end), key(end), key(home), key(end)}},
        DecoderCase{"Ins Del PgUp PgDn",
                    "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
                    {key(insert), key(del), key(pageUp), key(pageDown)}},
        DecoderCase{
            "F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key(0x3B00), key(0x3C00), key(0x3D00), key(0x3E00)}},
        DecoderCase{"F1-F10 as VT220 numbers",
                    "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
                    {key(0x3B00), key(0x3C00), key(0x3D00), key(0x3E00), key(0x3F00), key(0x4000),
                     key(0x4100), key(0x4200), key(0x4300), key(0x4400)}},
        DecoderCase{"Linux console F1 and F5", "\x1b[[A\x1b[[E", {key(0x3B00), key(0x3F00)}},
        DecoderCase{"unknown sequences type nothing", "\x1b[200~x\x1b[?1;2c", {key(0x2D78)}},
        DecoderCase{"UTF-8 letters become code page 437",
                    "\xc3\xa9\xc3\x9f\xe2\x96\x91",
                    {key(0x0082), key(0x00E1), key(0x00B0)}},
        DecoderCase{"characters without a CP437 code are dropped", "\xe2\x82\xac!", {key(0x0221)}},
        DecoderCase{"Esc followed by Esc-sequence", "\x1b\x1b[A", {key(escape), key(up)}},
        DecoderCase{"Esc before a letter", "\x1bq", {key(escape), key(0x1071)}},
        DecoderCase{"Ctrl-letters", "\x01\x19", {key(0x1E01), key(0x1519)}},
        DecoderCase{
            "Ctrl-Z is the suspend, not a key", "a\x1a", {key(0x1E61), KeyEvent{KeyEvent::Kind::suspend}}},
        DecoderCase{"a paste's markers type nothing, its line ends are one Enter each",
                    "\x1b[200~a\r\nb\nc\r\x1b[201~",
                    {key(0x1E61), key(enter), key(0x3062), key(enter), key(0x2E63), key(enter)}},
        DecoderCase{
            "Ctrl-C and Ctrl-Z in a paste are text, dropped", "\x1b[200~\x03\x1a!\x1b[201~", {key(0x0221)}},
        DecoderCase{"a terminal's answers type nothing, the keys between them do",
                    "\x1b_Gi=31;OK\x1b\\a\x1b[?63;1;2;4c\x1b[6;16;8tb\x1b[?2;0;1000;1000S"
                    "\x1bP1$r0m\x1b\\\x1b]11;rgb:0000/0000/0000\a\x1b[?1;0;256S!",
                    {key(0x1E61), key(0x3062), key(0x0221)}},
        DecoderCase{"an answer cut short by another sequence ends there", "\x1b_Gi=31\x1b[A", {key(up)}},
        DecoderCase{"after a paste CR LF is typed as two keys again",
                    "\x1b[200~\x1b[201~\r\n",
                    {key(enter), key(enter)}}),
    [](const ::testing::TestParamInfo<DecoderCase>& info) {
        std::string name;
        // Test names may hold letters, digits and underscores, so "Ctrl-C is Ctrl-Break" becomes
        // Ctrl_C_is_Ctrl_Break. The cast keeps a negative char away from isalnum, which is
        // undefined for it.
        for (char c : std::string(info.param.name)) name += std::isalnum(std::uint8_t(c)) ? c : '_';
        return name;
    });

TEST(InputDecoder, SequenceSplitOverReadsIsOneKey) {
    // Every way of cutting ESC [ 1 5 ~ and a two-byte character in two reads gives the same keys.
    const std::string bytes = "\x1b[15~\xc3\xa4";
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        InputDecoder decoder;
        std::vector<KeyEvent> out;
        decoder.feed(bytes.substr(0, cut), out);
        // The first five bytes are the whole of F5, so a cut there leaves nothing pending. At 1 to
        // 4 the escape sequence is unfinished, and at 6 the lead byte C3 still lacks its second
        // byte.
        EXPECT_TRUE(decoder.waiting() || cut == 5) << "cut at " << cut;
        decoder.feed(bytes.substr(cut), out);
        // Both feeds append to the same vector, so this also catches a key typed too early by the
        // first half.
        EXPECT_EQ(out, (std::vector<KeyEvent>{key(0x3F00), key(0x0084)})) << "cut at " << cut;
        EXPECT_FALSE(decoder.waiting());
    }
}

TEST(InputDecoder, PasteSplitOverReadsKeepsItsOrder) {
    // A 200-character line pasted, as the terminal sends it in pieces of a read each.
    std::string line;
    for (int i = 0; i < 200; ++i) line += char('a' + i % 26);
    // The whole is 213 bytes: a 6-byte marker, 200 letters, CR and a 6-byte marker.
    const std::string bytes = "\x1b[200~" + line + "\r\x1b[201~";
    // Pieces of 1 and 3 bytes cut both markers. Pieces of 7 cut the closing one, which starts at
    // byte 207, after its third byte. Pieces of 64 leave both whole and cut the text alone.
    for (std::size_t piece : {1u, 3u, 7u, 64u}) {
        InputDecoder decoder;
        std::vector<KeyEvent> out;
        for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.feed(bytes.substr(at, piece), out);
        // 200 letters and one Enter. This is an ASSERT because the loop below indexes out by
        // position.
        ASSERT_EQ(out.size(), 201u) << "pieces of " << piece;
        for (std::size_t i = 0; i < 200; ++i) ASSERT_EQ(out[i].keyWord & 0xFF, std::uint8_t(line[i])) << i;
        EXPECT_EQ(out[200], key(enter));
        EXPECT_FALSE(decoder.waiting());
    }
}

TEST(InputDecoder, AnswerCutOffIsNotTypedButAltLetterIs) {
    // An answer whose end never came is dropped when nothing more arrives; ESC and a letter alone (Alt
    // and the letter) are typed as they were.
    const std::pair<std::string, std::vector<KeyEvent>> cases[] = {
        {"\x1b_Gi=31;O", {}},
        {"\x1bP1$r", {}},
        {"\x1b[?63;4", {}},
        {"\x1bP", {key(escape), key(0x1950)}},
    };
    for (const auto& [bytes, expected] : cases) {
        InputDecoder decoder;
        std::vector<KeyEvent> out;
        decoder.feed(bytes, out);
        EXPECT_TRUE(out.empty());
        // Nothing may be typed before the flush, since the next read could still complete the
        // sequence.
        EXPECT_TRUE(decoder.waiting());
        decoder.flush(out);
        // The message leaves out the leading ESC, which would otherwise act on the terminal
        // showing the test's output.
        EXPECT_EQ(out, expected) << bytes.substr(1);
        EXPECT_FALSE(decoder.waiting());
    }
}

// ESC alone may be the Esc key or the start of a sequence, and the bytes can't tell which. The
// decoder holds it until more bytes arrive or the caller calls flush() to say that none are
// coming.
TEST(InputDecoder, LoneEscWaitsThenIsEscOnFlush) {
    InputDecoder decoder;
    std::vector<KeyEvent> out;
    decoder.feed("\x1b", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.waiting());
    decoder.flush(out);
    EXPECT_EQ(out, std::vector<KeyEvent>{key(escape)});
    EXPECT_FALSE(decoder.waiting());
    // After the flush, bytes start afresh.
    decoder.feed("[A", out);
    // The vector still holds the Esc from the flush. Had the decoder remembered that ESC, the two
    // new bytes would have come out as Up instead of '[' and 'A'.
    EXPECT_EQ(out, (std::vector<KeyEvent>{key(escape), key(0x1A5B), key(0x1E41)}));
}

// ESC [ opens a sequence but isn't yet recognisable as an answer, so flush() types it, unlike ESC
// [ ? 63 ; 4 above.
TEST(InputDecoder, FlushOfEscAndBracketTypesBoth) {
    InputDecoder decoder;
    std::vector<KeyEvent> out;
    decoder.feed("\x1b[", out);
    EXPECT_TRUE(out.empty());
    decoder.flush(out);
    EXPECT_EQ(out, (std::vector<KeyEvent>{key(escape), key(0x1A5B)}));
}

// ---- a terminal to write to, as far as the writer uses one ------------------------------------------

struct FakeTerminal {
    int width, height;
    std::vector<Cell> cells;
    // Counted from 0, while the positions in the escape sequences count from 1.
    int row = 0, column = 0;
    // Set once a glyph is in the last column: the cursor stays there, and it is the next glyph
    // that would wrap. A cursor movement clears it.
    bool pendingWrap = false;
    // The colours set by the latest SGR sequences; each printed glyph takes them into its cell.
    std::uint32_t fg = terminalDefault, bg = terminalDefault;
    bool cursorVisible = true;
    // The number from the last cursor style sequence, 0 while none has come.
    int cursorStyle = 0;
    // Counts every printed character, blanks and rewrites of the same cell included, so the tests
    // can tell a minimal redraw from a wasteful one that looks the same.
    int glyphsWritten = 0;
    int clears = 0;

    FakeTerminal(int w, int h) : width(w), height(h), cells(std::size_t(w * h)) {}
    Cell& at(int r, int c) { return cells[std::size_t(r * width + c)]; }

    // Splits the writer's output into CSI sequences and UTF-8 characters and carries them out in
    // order. State stays between calls, so successive updates can be applied one after another. A
    // failed ASSERT leaves this function but not the test that called it.
    void apply(const std::string& bytes) {
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            if (bytes[pos] == '\x1b') {
                ASSERT_LT(pos + 1, bytes.size());
                ASSERT_EQ(bytes[pos + 1], '[') << "only CSI sequences expected";
                // Parameters run up to the first byte from 0x40 to 0x7E. In ESC [ 3 ; 6 H the
                // final byte is at offset 5, so csi() gets "3;6" and 'H', and reading goes on at
                // offset 6.
                std::size_t end = pos + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
                ASSERT_LT(end, bytes.size());
                csi(bytes.substr(pos + 2, end - pos - 2), bytes[end]);
                pos = end + 1;
                continue;
            }
            std::size_t at = pos;
            auto c = bios::decodeUtf8(bytes, at);
            ASSERT_TRUE(c.has_value());
            // Line feeds and carriage returns are refused too: the writer has to position with CSI
            // sequences, as print() models no other movement.
            ASSERT_GE(*c, char32_t(0x20)) << "a control character in the output";
            pos = at;
            print(*c);
        }
    }

    void print(char32_t c) {
        if (pendingWrap) { // what a VT100 does; the writer should never make it happen
            ADD_FAILURE() << "printed past the last column";
            column = 0;
            row = std::min(row + 1, height - 1);
            pendingWrap = false;
        }
        at(row, column) = Cell{c, fg, bg};
        ++glyphsWritten;
        // At the last column the position stays put and only the wrap is noted, so filling the
        // bottom right cell doesn't move anything.
        if (column + 1 < width)
            ++column;
        else
            pendingWrap = true;
    }

    static std::vector<int> numbers(const std::string& params) {
        // Starts with one 0, so an omitted parameter reads as 0: "" gives {0} and "1;;3" gives {1,
        // 0, 3}. Other characters are skipped, which lets "3 " be read as 3.
        std::vector<int> n{0};
        for (char c : params) {
            if (c == ';')
                n.push_back(0);
            else if (c >= '0' && c <= '9')
                n.back() = n.back() * 10 + (c - '0');
        }
        return n;
    }

    // Knows just the sequences the writer is expected to send; others fail the test, so a new one
    // in the writer has to be added here as well.
    void csi(const std::string& params, char final) {
        if (!params.empty() && params[0] == '?') {
            // Mode 25 shows the cursor with 'h' and hides it otherwise. Mode 2026, synchronized
            // output, is accepted without effect because it changes when a frame appears and not
            // what it holds.
            if (params == "?25")
                cursorVisible = final == 'h';
            else
                ASSERT_EQ(params, "?2026") << "unexpected private mode";
            return;
        }
        // The space before the final 'q' is below 0x40, so apply() leaves it at the end of the
        // parameters. This has to be caught before the switch, which has no 'q'.
        if (!params.empty() && params.back() == ' ') {
            ASSERT_EQ(final, 'q');
            cursorStyle = numbers(params)[0];
            return;
        }
        std::vector<int> n = numbers(params);
        switch (final) {
        case 'H':
            // Positions count from 1, and a missing or zero one means 1: "3;6" is row 2, column 5
            // here, and "" is the top left corner.
            row = std::max(n[0], 1) - 1;
            column = (n.size() > 1 ? std::max(n[1], 1) : 1) - 1;
            pendingWrap = false;
            break;
        case 'C':
            // Moving right stops at the last column and does not wrap; a count of 0 means 1.
            column = std::min(column + std::max(n[0], 1), width - 1);
            pendingWrap = false;
            break;
        case 'J':
            ASSERT_EQ(n[0], 2);
            // Erasing fills with the background colour in force, so a writer that clears before
            // resetting its colours leaves tinted cells that expectShows() will notice. The cursor
            // stays where it is.
            for (Cell& cell : cells) cell = Cell{U' ', terminalDefault, bg};
            ++clears;
            break;
        case 'm':
            // One sequence may carry several settings. "0;38;2;16;32;48" resets both colours and
            // then makes the foreground 0x102030. A bare "m" arrives as {0} and is a reset.
            for (std::size_t i = 0; i < n.size(); ++i) {
                if (n[i] == 0)
                    fg = bg = terminalDefault;
                else if (n[i] == 39)
                    fg = terminalDefault;
                else if (n[i] == 49)
                    bg = terminalDefault;
                else if ((n[i] == 38 || n[i] == 48) && i + 4 < n.size() && n[i + 1] == 2) {
                    std::uint32_t rgb = std::uint32_t(n[i + 2] << 16 | n[i + 3] << 8 | n[i + 4]);
                    (n[i] == 38 ? fg : bg) = rgb;
                    // With the loop's own step this passes all five numbers of the colour.
                    // Otherwise its parts would be read as settings, and a red of 0 would reset
                    // both colours.
                    i += 4;
                } else {
                    ADD_FAILURE() << "unexpected SGR " << n[i];
                }
            }
            break;
        default: ADD_FAILURE() << "unexpected CSI final " << final;
        }
    }
};

// Fills a picture with letters and colours that look random but are the same for the same size and
// seed. The letters are capitals, so a test can put in a lower-case one and find it in the output.
Picture pictureOf(int width, int height, std::uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.cells.resize(std::size_t(width * height));
    for (int i = 0; i < width * height; ++i) {
        // The multiplication wraps at 32 bits, which scatters neighbouring cells' values. With
        // seed 7, cell 0 has v = 7: the letter H, foreground 7 and background 0.
        std::uint32_t v = std::uint32_t(i) * 2654435761u + seed;
        p.cells[std::size_t(i)] = Cell{char32_t(U'A' + v % 26), v & 0xFFFFFF, (v >> 8) & 0xFFFFFF};
    }
    return p;
}

// Compares glyph and both colours of every cell of the picture. The ASSERT ends this helper at the
// first difference, and the calling test goes on.
void expectShows(FakeTerminal& t, const Picture& p) {
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c) ASSERT_EQ(t.at(r, c), p.at(r, c)) << "row " << r << " column " << c;
}

TEST(ScreenWriter, FirstFrameClearsAndDrawsEveryCell) {
    host::tty::ScreenWriter writer;
    Picture p = pictureOf(12, 5, 7);
    FakeTerminal t(12, 5);
    std::string out;
    writer.update(p, out);
    t.apply(out);
    EXPECT_EQ(t.clears, 1);
    // Exactly one glyph a cell: none left out after the clear and none drawn twice.
    EXPECT_EQ(t.glyphsWritten, 12 * 5);
    expectShows(t, p);
}

TEST(ScreenWriter, UnchangedFrameWritesNothing) {
    host::tty::ScreenWriter writer;
    Picture p = pictureOf(10, 4, 1);
    std::string out;
    writer.update(p, out);
    out.clear();
    writer.update(p, out);
    // Not even a cursor or colour sequence may be sent, so an idle screen costs the terminal no
    // traffic.
    EXPECT_EQ(out, "");
}

TEST(ScreenWriter, RedrawsOnlyTheCellsThatChanged) {
    struct Change {
        int row, column;
        Cell cell;
    };
    // Each change must differ from what pictureOf(10, 4, 99) has in that cell, as the test expects
    // exactly one glyph for each.
    const std::vector<std::vector<Change>> cases = {
        {{0, 0, Cell{U'x', 0x102030, 0}}},                              // a glyph
        {{3, 9, Cell{U'A', 0xFFFFFF, 0x0000AA}}},                       // the last cell
        {{1, 2, Cell{U'\u2580', 1, 2}}, {1, 3, Cell{U'\u2580', 1, 2}}}, // a run
        {{2, 0, Cell{U'q', 5, 5}},
         {0, 9, Cell{U'r', 6, 6}},
         {3, 4, Cell{}}}, // scattered, one back to default
        {{1, 1, Cell{U'\u263A', 0xAA5500, 0}}, {1, 8, Cell{U'\u00E9', 0, 0xAAAAAA}}}, // wide UTF-8
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        host::tty::ScreenWriter writer;
        FakeTerminal t(10, 4);
        Picture p = pictureOf(10, 4, 99);
        std::string out;
        writer.update(p, out);
        t.apply(out);
        Picture next = p;
        for (const Change& c : cases[i]) next.at(c.row, c.column) = c.cell;
        out.clear();
        writer.update(next, out);
        // Only the second frame's glyphs are to be counted. The clears are left standing, so the 1
        // expected below is the first frame's and a second clear would fail.
        t.glyphsWritten = 0;
        t.apply(out);
        EXPECT_EQ(t.clears, 1) << "case " << i;
        EXPECT_EQ(t.glyphsWritten, int(cases[i].size())) << "case " << i;
        expectShows(t, next);
    }
}

TEST(ScreenWriter, CursorFollowsPictureAndHidesWhileDrawing) {
    host::tty::ScreenWriter writer;
    FakeTerminal t(8, 3);
    Picture p = pictureOf(8, 3, 3);
    p.cursor = {true, 2, 5, CursorShape::underline};
    std::string out;
    writer.update(p, out);
    t.apply(out);
    EXPECT_TRUE(t.cursorVisible);
    EXPECT_EQ(t.row, 2);
    EXPECT_EQ(t.column, 5);
    // Style 3 is the blinking underline and style 1, expected further down, the blinking block.
    EXPECT_EQ(t.cursorStyle, 3);

    // The cursor moves and becomes a block; one cell changes: it is drawn and the cursor put back.
    p.cursor = {true, 0, 1, CursorShape::block};
    // The last column on purpose: drawing there leaves a wrap pending, which the move back to the
    // cursor's place has to end.
    p.at(1, 7) = Cell{U'z', 1, 1};
    out.clear();
    writer.update(p, out);
    // No other 'z' can be in the output, as the picture is in capitals. Were the hiding sequence
    // missing, find() would give npos, the largest value, and the comparison would fail.
    EXPECT_LT(out.find("\x1b[?25l"), out.find('z')) << "hidden while drawing";
    t.apply(out);
    EXPECT_TRUE(t.cursorVisible);
    EXPECT_EQ(t.row, 0);
    EXPECT_EQ(t.column, 1);
    EXPECT_EQ(t.cursorStyle, 1);
    expectShows(t, p);

    // No cell changes here, so the cursor's state alone has to be enough to make the writer send
    // something.
    p.cursor.shown = false;
    out.clear();
    writer.update(p, out);
    t.apply(out);
    EXPECT_FALSE(t.cursorVisible);
}

TEST(ScreenWriter, NewSizeOrInvalidationRedrawsEverything) {
    host::tty::ScreenWriter writer;
    std::string out;
    // This output goes to no terminal; it just leaves the writer believing that 6 x 2 cells are
    // drawn.
    writer.update(pictureOf(6, 2, 5), out);
    // Step 0: the terminal grew from 6 x 2 to 9 x 3; step 1: same size, contents unknown (SIGWINCH).
    for (int step = 0; step < 2; ++step) {
        Picture p = pictureOf(9, 3, 5);
        // The picture equals step 0's, so without this call the writer would send nothing and the
        // blank terminal below would stay blank.
        if (step == 1) writer.invalidate();
        FakeTerminal t(9, 3);
        out.clear();
        writer.update(p, out);
        t.apply(out);
        EXPECT_EQ(t.clears, 1) << "step " << step;
        EXPECT_EQ(t.glyphsWritten, 27) << "step " << step;
        expectShows(t, p);
    }
}

// ---- the text screen -------------------------------------------------------------------------------------

pc::VgaText screenOf(int columns, int rows) {
    pc::VgaText s;
    s.columns = columns;
    s.rows = rows;
    // A blank (0x20) in attribute 0x07, light grey on black.
    s.cells.assign(std::size_t(columns * rows), 0x0720);
    // Sixteen different greys, so a colour in the picture tells which number it came from: 1 is
    // 0x101010 and 14 is 0xE0E0E0.
    for (int c = 0; c < 16; ++c) s.colours[std::size_t(c)] = 0x010101u * std::uint32_t(c * 16);
    return s;
}

TEST(ComposeText, ColoursAndBlinkAsTheAttributeSays) {
    struct Case {
        std::uint8_t attribute;
        bool blinkEnabled, phaseOn;
        bool glyphShown;
        int fg, bg; // colour numbers
    };
    // The low four bits are the foreground. In 0x9E they give 14; the high four are 9, which is
    // blink and background 1 when blinking is enabled and background 9 when it isn't.
    const Case cases[] = {
        {0x1E, true, true, true, 14, 1},   {0x1E, true, false, true, 14, 1},  // not blinking: always there
        {0x9E, true, true, true, 14, 1},   {0x9E, true, false, false, 14, 1}, // blinking: off half the time
        {0x9E, false, false, true, 14, 9},                                    // bit 7 is a bright background
        {0xF0, false, true, true, 0, 15},
    };
    for (const Case& c : cases) {
        pc::VgaText s = screenOf(80, 25);
        s.blinkEnabled = c.blinkEnabled;
        s.blinkPhaseOn = c.phaseOn;
        s.cells[81] = std::uint16_t(0x01 | c.attribute << 8); // a smiley at row 1, column 1
        Picture p = host::tty::composeText(s, 80, 25);
        const Cell& cell = p.at(1, 1);
        // In the off phase the glyph turns into a blank, while both colours are expected to stay
        // as the attribute has them.
        EXPECT_EQ(cell.glyph, c.glyphShown ? U'\u263A' : U' ') << int(c.attribute) << c.phaseOn;
        EXPECT_EQ(cell.fg, s.colours[std::size_t(c.fg)]);
        EXPECT_EQ(cell.bg, s.colours[std::size_t(c.bg)]);
    }
}

// On 90 x 40 the columns fit but ten of the rows don't. The last terminal row goes to the notice,
// so rows 0 to 38 of the screen are shown, each known by the digit in its first column.
TEST(ComposeText, TooSmallTerminalShowsWhatFitsAndSaysSo) {
    pc::VgaText s = screenOf(80, 50);
    for (int row = 0; row < 50; ++row)
        s.cells[std::size_t(row * 80)] = std::uint16_t(0x0700 | ('0' + row % 10));
    s.cursor.enabled = true;
    s.cursor.address = 45 * 80;
    Picture p = host::tty::composeText(s, 90, 40);
    EXPECT_EQ(p.width, 90);
    EXPECT_EQ(p.height, 40);
    for (int row = 0; row < 39; ++row) EXPECT_EQ(p.at(row, 0).glyph, char32_t('0' + row % 10));
    std::string notice;
    for (int c = 0; c < 90; ++c) notice += char(p.at(39, c).glyph);
    EXPECT_NE(notice.find("90 x 40"), std::string::npos) << notice;
    EXPECT_NE(notice.find("80 x 50"), std::string::npos) << notice;
    EXPECT_FALSE(p.cursor.shown) << "the cursor's row is not on the terminal";
    EXPECT_EQ(p.at(0, 85), Cell{}) << "beyond the screen the terminal keeps its own colours";

    // An exact fit needs no notice, so the bottom row is the screen's own (49 % 10 = 9), and the
    // cursor at address 3600 is back at row 45.
    Picture fits = host::tty::composeText(s, 80, 50);
    EXPECT_EQ(fits.at(49, 0).glyph, U'9');
    EXPECT_TRUE(fits.cursor.shown);
    EXPECT_EQ(fits.cursor.row, 45);
}

TEST(ComposeText, UsedRowsEndAtTheLastRowWithSomethingOnIt) {
    pc::VgaText s = screenOf(80, 25);
    EXPECT_EQ(host::tty::composeText(s, 80, 25).usedRows, 0);
    // The last column of row 5. The count is one past the last used row, hence 6.
    s.cells[5 * 80 + 79] = 0x0741;
    EXPECT_EQ(host::tty::composeText(s, 80, 25).usedRows, 6);
    s.cells[20 * 80 + 3] = 0x1020; // a blue blank is something
    EXPECT_EQ(host::tty::composeText(s, 80, 25).usedRows, 21);
}

TEST(ComposeText, CursorIsABlockWhenItFillsHalfTheCellOrMore) {
    struct Case {
        int height, startLine, endLine;
        CursorShape shape;
    };
    // What counts is the number of lines, both ends included: 8 to 15 is 8 of 16 and a block, 9 to
    // 15 is 7 and an underline. In an 8-line cell, 4 to 7 is just enough.
    const Case cases[] = {{16, 13, 14, CursorShape::underline}, {16, 8, 15, CursorShape::block},
                          {16, 0, 15, CursorShape::block},      {16, 9, 15, CursorShape::underline},
                          {8, 6, 7, CursorShape::underline},    {8, 4, 7, CursorShape::block}};
    for (const Case& c : cases) {
        pc::VgaText s = screenOf(80, 25);
        s.characterHeight = c.height;
        // The address counts cells from the top left: 247 is row 3, column 7 on 80 columns.
        s.cursor = pc::TextCursor{true, 3 * 80 + 7, c.startLine, c.endLine};
        Picture p = host::tty::composeText(s, 80, 25);
        ASSERT_TRUE(p.cursor.shown);
        EXPECT_EQ(p.cursor.row, 3);
        EXPECT_EQ(p.cursor.column, 7);
        EXPECT_EQ(p.cursor.shape, c.shape) << c.height << " " << c.startLine << "-" << c.endLine;
    }
    pc::VgaText off = screenOf(80, 25);
    // Its lines would make a full block, so it is the enabled flag alone that hides it.
    off.cursor = pc::TextCursor{false, 0, 0, 15};
    EXPECT_FALSE(host::tty::composeText(off, 80, 25).cursor.shown);
}

// ---- mode 13h on half blocks ---------------------------------------------------------------------------

TEST(PlaceGraphics, LargestFourThirdsThatFitsCentred) {
    struct Case {
        int width, height;
        host::tty::Placement expected;
    };
    // The numbers expected are first row, first column, columns and rows. A cell is one pixel wide
    // and two high, so 4:3 means rows = columns * 3 / 8. For 100 x 55 that is 37.5, cut to 37
    // rows, and 37 * 8 / 3 rounds to 99 columns; the 18 spare rows put 9 above, and the one spare
    // column stays at the right.
    const Case cases[] = {
        {100, 55, {9, 0, 99, 37}},      // width-bound: 37 rows are 74 pixels, 99 columns at 4:3
        {80, 50, {10, 0, 80, 30}},      // 80 * 3 / 8 = 30 rows
        {300, 60, {0, 70, 160, 60}},    // height-bound
        {400, 120, {10, 66, 267, 100}}, // never more rows than the frame has pixel pairs
        {3, 2, {0, 0, 3, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::tty::placeGraphics(c.width, c.height, 320, 200), c.expected)
            << c.width << "x" << c.height;
}

TEST(ComposeGraphics, AveragesPixelsInLightOntoHalfBlocks) {
    pc::Frame frame;
    frame.width = 320;
    frame.height = 200;
    frame.pixels.resize(320 * 200);
    // The upper half red, the lower half in black and white columns of one pixel.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            frame.pixels[std::size_t(y * 320 + x)] = y < 100 ? 0xFF0000u : (x % 2 ? 0xFFFFFFu : 0u);
    // A cell covers 4 frame pixels across, and each of its halves 200 / 60 = 3.33 down.
    Picture p = host::tty::composeGraphics(frame, 80, 30); // 80 x 30 cells, 60 pixel rows: an exact fit
    ASSERT_EQ(p.at(0, 0).glyph, U'\u2580');
    // The glyph is the upper half block, so the foreground is the upper pixel and the background
    // the lower one.
    EXPECT_EQ(p.at(0, 0).fg, 0xFF0000u);
    // The lower half of row 14 covers frame rows 96.67 to 100, the last of the red. Any black or
    // white averaged in from below would change it.
    EXPECT_EQ(p.at(14, 40).bg, 0xFF0000u);
    // Half the light of white is sRGB 188, not 128.
    EXPECT_EQ(p.at(20, 7).fg, 0xBCBCBCu);
    // The last half cell of the picture, which checks that averaging reaches the frame's far
    // corner with the same mix of two black and two white columns.
    EXPECT_EQ(p.at(29, 79).bg, 0xBCBCBCu);
    EXPECT_EQ(p.usedRows, 30);
}

} // namespace
