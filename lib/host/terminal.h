// The terminal front end's pure parts: what the keyboard's bytes mean, what the terminal should show
// for the VGA's picture, and the escape sequences that bring it there. openTerminal (front_end.h) puts
// them together with the tty itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices/vga_render.h"
#include "pc/devices/vga_text.h"

namespace host::tty {

// ---- keyboard ------------------------------------------------------------------------------------

struct KeyEvent {
    bool ctrlBreak = false;
    std::uint16_t keyWord = 0; // what bios::pushKey takes, when neither ctrlBreak nor suspend
    bool suspend = false;      // Ctrl-Z: the terminal's suspend character, not a key for the PC
    friend bool operator==(KeyEvent, KeyEvent) = default;
};

// Turns the bytes a terminal sends for key presses (UTF-8 text, control codes, escape sequences) into
// the PC's key words. A sequence cut off at the end of what arrived waits for the rest: the Esc key is
// a lone ESC byte, told apart from the start of a sequence only by nothing following it in time.
//
// A paste comes between the bracketed-paste markers ESC [ 200 ~ and ESC [ 201 ~ (the terminal sends
// them once asked to with ESC [ ? 2004 h). The markers type nothing; inside them a line end (CR, LF or
// CR LF) is one Enter, and Ctrl-C and Ctrl-Z are pasted text, not commands, so they are dropped.
class InputDecoder {
  public:
    void feed(std::string_view bytes, std::vector<KeyEvent>& out);
    // Nothing more came in time: what waits is taken as it stands (a lone ESC is the Esc key).
    void flush(std::vector<KeyEvent>& out);
    bool waiting() const { return !pending_.empty(); }

  private:
    // Decodes one key at text[pos]; false when the text ends inside it.
    bool decodeOne(std::string_view text, std::size_t& pos, std::vector<KeyEvent>& out);
    std::string pending_;
    bool pasting_ = false;
    bool pastedCr_ = false; // the last pasted byte was CR: an LF right after it ends the same line
};

// ---- what the terminal shows ----------------------------------------------------------------------

// A colour outside 24-bit RGB: the terminal's own default foreground or background.
inline constexpr std::uint32_t terminalDefault = 0xFF000000u;

struct Cell {
    char32_t glyph = U' ';
    std::uint32_t fg = terminalDefault;
    std::uint32_t bg = terminalDefault;
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { block, underline };

struct Cursor {
    bool shown = false;
    int row = 0, column = 0; // 0-based terminal cell
    CursorShape shape = CursorShape::underline;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Everything the terminal is to show, cell by cell over its whole size.
struct Picture {
    int width = 0, height = 0;
    std::vector<Cell> cells; // row-major, width * height
    Cursor cursor;
    int usedRows = 0; // rows down to the last one that is not blank: the cursor goes below them at the end

    Cell& at(int row, int column) {
        return cells[std::size_t(row) * std::size_t(width) + std::size_t(column)];
    }
    const Cell& at(int row, int column) const {
        return cells[std::size_t(row) * std::size_t(width) + std::size_t(column)];
    }
};

// The text screen on a terminal of width x height cells, from its top-left corner. A terminal too small
// for it shows what fits and, on its last row, a notice saying how big it has to be.
Picture composeText(const pc::VgaText& screen, int width, int height);

// Where a 4:3 picture of half-block cells goes on the terminal: as large as fits, centred.
struct Placement {
    int top = 0, left = 0, columns = 0, rows = 0;
    friend bool operator==(Placement, Placement) = default;
};
Placement placeGraphics(int terminalWidth, int terminalHeight, int frameWidth, int frameHeight);

// A graphics frame (mode 13h) drawn with upper half blocks: each cell is two pixels of a box-filtered
// picture, the upper one in the foreground colour.
Picture composeGraphics(const pc::Frame& frame, int width, int height);

// The SGR parameters that set a 24-bit foreground or background colour (or the terminal's default).
void appendColour(std::string& out, bool foreground, std::uint32_t rgb);

// Keeps a copy of what the terminal shows and writes only what changes.
class ScreenWriter {
  public:
    // The terminal's contents are unknown (first frame, a resize): the next update clears it first.
    void invalidate() { valid_ = false; }
    // Appends to `out` what brings the terminal from what it shows to `picture`; nothing if it shows that.
    void update(const Picture& picture, std::string& out);
    const Picture& shown() const { return shown_; }

  private:
    void moveTo(int row, int column, std::string& out);
    void setColours(std::uint32_t fg, std::uint32_t bg, std::string& out);

    bool valid_ = false;
    Picture shown_;
    int row_ = -1, column_ = -1; // where the terminal's cursor stands; -1: unknown
    std::uint32_t fg_ = terminalDefault, bg_ = terminalDefault;
    bool cursorVisible_ = true;
    bool shapeKnown_ = false;
    CursorShape shape_ = CursorShape::underline;
};

} // namespace host::tty
