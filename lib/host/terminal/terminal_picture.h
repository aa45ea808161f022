// What the terminal shows for the VGA's picture, cell by cell, and the escape sequences that bring it
// there. openTerminal (terminal_front_end.h) puts this together with the tty itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/sgr_colour.h"
#include "pc/devices/vga_render.h"
#include "pc/devices/vga_text.h"

namespace host::tty {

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
