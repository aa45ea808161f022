// What the terminal shows: the VGA's screen as the terminal's cells (text as characters, graphics as
// half blocks), and the escape sequences that bring the terminal from what it shows to that.
#include "host/terminal/terminal_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "bios/cp437.h"

namespace host::tty {

namespace {

Picture blankPicture(int width, int height) {
    Picture p;
    p.width = std::max(width, 0);
    p.height = std::max(height, 0);
    p.cells.assign(std::size_t(p.width) * std::size_t(p.height), Cell{});
    return p;
}

bool blankCell(const Cell& c) {
    bool emptyGlyph = c.glyph == U' ' || c.glyph == U'\u00A0';
    return emptyGlyph && (c.bg == 0 || c.bg == terminalDefault);
}

int countUsedRows(const Picture& p) {
    for (int row = p.height - 1; row >= 0; --row)
        for (int column = 0; column < p.width; ++column)
            if (!blankCell(p.at(row, column))) return row + 1;
    return 0;
}

} // namespace

Picture composeText(const pc::VgaText& screen, int width, int height) {
    Picture p = blankPicture(width, height);
    const bool fits = width >= screen.columns && height >= screen.rows;
    const int rows = std::min(screen.rows, fits ? height : height - 1);
    const int columns = std::min(screen.columns, width);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::uint16_t cell = screen.cell(row, column);
            const std::uint8_t code = cell & 0xFF, attribute = std::uint8_t(cell >> 8);
            p.at(row, column) = Cell{screen.blinkedOff(attribute) ? U' ' : bios::unicodeOf(code),
                                     screen.foreground(attribute), screen.background(attribute)};
        }
    }
    if (!fits && height > 0) {
        std::string notice = " The terminal is " + std::to_string(width) + " x " + std::to_string(height) +
                             "; this screen needs " + std::to_string(screen.columns) + " x " +
                             std::to_string(screen.rows) + ". Please make it larger. ";
        const int row = height - 1;
        for (int column = 0; column < width; ++column) {
            char c = column < int(notice.size()) ? notice[std::size_t(column)] : ' ';
            p.at(row, column) = Cell{char32_t(c), 0xFFFFFF, 0xAA0000};
        }
    }
    // The terminal has one cursor: at the first cell that shows the VGA's, blinking as the terminal's
    // own does, a block when it fills half the cell or more.
    for (int row = 0; row < rows && !p.cursor.shown; ++row) {
        const int column = screen.cursorColumnIn(row);
        if (column < 0 || column >= columns) continue;
        const int lines = screen.cursor.endLine - screen.cursor.startLine + 1;
        p.cursor.shown = true;
        p.cursor.row = row;
        p.cursor.column = column;
        p.cursor.shape = lines * 2 >= screen.characterHeight ? CursorShape::block : CursorShape::underline;
    }
    p.usedRows = countUsedRows(p);
    return p;
}

Placement placeGraphics(int terminalWidth, int terminalHeight, int frameWidth, int frameHeight) {
    // A terminal cell is about twice as tall as wide, so each half of it is a square pixel: a 4:3
    // picture of `rows` cells is 2 * rows pixels tall and 8 * rows / 3 cells wide. No more pixels than
    // the frame has, so small pictures are not blown up into blocks.
    Placement p;
    if (terminalWidth <= 0 || terminalHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return p;
    int rows = std::min({terminalHeight, terminalWidth * 3 / 8, std::max(frameHeight / 2, 1)});
    rows = std::max(rows, 1);
    int columns = std::clamp(int(std::lround(rows * 8.0 / 3.0)), 1, std::min(terminalWidth, frameWidth));
    p.rows = rows;
    p.columns = columns;
    p.top = (terminalHeight - rows) / 2;
    p.left = (terminalWidth - columns) / 2;
    return p;
}

namespace {

// sRGB and linear light: averaging pixels is done in light, so a dithered pattern keeps its brightness.
struct Gamma {
    std::array<float, 256> toLinear{};
    std::array<std::uint8_t, 4096> toSrgb{};
    Gamma() {
        for (int i = 0; i < 256; ++i) {
            double c = i / 255.0;
            toLinear[std::size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        for (int i = 0; i < 4096; ++i) {
            double l = i / 4095.0;
            double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            toSrgb[std::size_t(i)] = std::uint8_t(std::clamp(std::lround(c * 255), 0L, 255L));
        }
    }
    std::uint8_t encode(float l) const {
        return toSrgb[std::size_t(std::clamp(std::lround(l * 4095.0f), 0L, 4095L))];
    }
};

const Gamma& gamma() {
    static const Gamma g;
    return g;
}

// The share of each source pixel in each output pixel of a box filter from `from` to `to` samples.
struct Tap {
    int source;
    float weight;
};
std::vector<std::vector<Tap>> boxTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double begin = i * step, end = (i + 1) * step;
        for (int s = int(begin); s < from && s < end; ++s) {
            double overlap = std::min(end, s + 1.0) - std::max(begin, double(s));
            if (overlap > 1e-9) taps[std::size_t(i)].push_back(Tap{s, float(overlap / step)});
        }
    }
    return taps;
}

} // namespace

Picture composeGraphics(const pc::Frame& frame, int width, int height) {
    Picture p = blankPicture(width, height);
    const Placement place = placeGraphics(width, height, frame.width, frame.height);
    if (place.rows == 0) return p;
    const int outWidth = place.columns, outHeight = place.rows * 2;
    const auto xTaps = boxTaps(frame.width, outWidth), yTaps = boxTaps(frame.height, outHeight);
    const Gamma& g = gamma();

    // Horizontal pass into linear light, then vertical.
    std::vector<float> across(std::size_t(frame.height) * std::size_t(outWidth) * 3);
    for (int y = 0; y < frame.height; ++y) {
        const std::uint32_t* src = &frame.pixels[std::size_t(y) * std::size_t(frame.width)];
        float* dst = &across[std::size_t(y) * std::size_t(outWidth) * 3];
        for (int x = 0; x < outWidth; ++x) {
            float r = 0, gr = 0, b = 0;
            for (const Tap& t : xTaps[std::size_t(x)]) {
                std::uint32_t px = src[t.source];
                r += t.weight * g.toLinear[(px >> 16) & 0xFF];
                gr += t.weight * g.toLinear[(px >> 8) & 0xFF];
                b += t.weight * g.toLinear[px & 0xFF];
            }
            dst[x * 3] = r;
            dst[x * 3 + 1] = gr;
            dst[x * 3 + 2] = b;
        }
    }
    auto pixel = [&](int x, int y) {
        float r = 0, gr = 0, b = 0;
        for (const Tap& t : yTaps[std::size_t(y)]) {
            const float* src = &across[(std::size_t(t.source) * std::size_t(outWidth) + std::size_t(x)) * 3];
            r += t.weight * src[0];
            gr += t.weight * src[1];
            b += t.weight * src[2];
        }
        return std::uint32_t(g.encode(r)) << 16 | std::uint32_t(g.encode(gr)) << 8 | g.encode(b);
    };
    for (int row = 0; row < place.rows; ++row)
        for (int column = 0; column < place.columns; ++column)
            p.at(place.top + row, place.left + column) =
                Cell{U'\u2580', pixel(column, row * 2), pixel(column, row * 2 + 1)};
    p.usedRows = countUsedRows(p);
    return p;
}

// ---- writing to the terminal ---------------------------------------------------------------------

namespace {

void appendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

} // namespace

void ScreenWriter::moveTo(int row, int column, std::string& out) {
    if (row == row_ && column == column_) return;
    if (row == row_ && column_ >= 0 && column > column_) {
        out += "\x1b[";
        if (column - column_ > 1) appendNumber(out, column - column_);
        out += 'C';
    } else {
        out += "\x1b[";
        appendNumber(out, row + 1);
        out += ';';
        appendNumber(out, column + 1);
        out += 'H';
    }
    row_ = row;
    column_ = column;
}

void ScreenWriter::setColours(std::uint32_t fg, std::uint32_t bg, std::string& out) {
    if (fg == fg_ && bg == bg_) return;
    out += "\x1b[";
    if (fg != fg_) appendColour(out, true, fg);
    if (fg != fg_ && bg != bg_) out += ';';
    if (bg != bg_) appendColour(out, false, bg);
    out += 'm';
    fg_ = fg;
    bg_ = bg;
}

void ScreenWriter::update(const Picture& picture, std::string& out) {
    std::string frame;
    if (!valid_ || shown_.width != picture.width || shown_.height != picture.height) {
        // Whatever the terminal shows now (a resize reflows it) is replaced by its own blank cells.
        frame += "\x1b[0m\x1b[?25l\x1b[2J";
        fg_ = bg_ = terminalDefault;
        row_ = column_ = -1;
        cursorVisible_ = false;
        shapeKnown_ = false;
        shown_ = blankPicture(picture.width, picture.height);
        shown_.cursor = Cursor{};
        valid_ = true;
    }
    std::string cells;
    for (int row = 0; row < picture.height; ++row) {
        for (int column = 0; column < picture.width; ++column) {
            const Cell& want = picture.at(row, column);
            Cell& have = shown_.at(row, column);
            if (want == have) continue;
            if (cells.empty() && cursorVisible_) { // hidden while drawing, so it does not run over the screen
                frame += "\x1b[?25l";
                cursorVisible_ = false;
            }
            moveTo(row, column, cells);
            setColours(want.fg, want.bg, cells);
            bios::appendUtf8(cells, want.glyph);
            have = want;
            // After the last column the terminal waits to wrap: where it stands then is best not assumed.
            column_ = column + 1 < picture.width ? column + 1 : -1;
            if (column_ < 0) row_ = -1;
        }
    }
    frame += cells;

    const Cursor& cursor = picture.cursor;
    if (cursor.shown) {
        if (!cells.empty() || !(cursor == shown_.cursor) || !cursorVisible_) {
            moveTo(cursor.row, cursor.column, frame);
            if (!shapeKnown_ || shape_ != cursor.shape) {
                frame +=
                    cursor.shape == CursorShape::block ? "\x1b[1 q" : "\x1b[3 q"; // blinking, as the VGA's
                shape_ = cursor.shape;
                shapeKnown_ = true;
            }
            if (!cursorVisible_) frame += "\x1b[?25h";
            cursorVisible_ = true;
        }
    } else if (cursorVisible_) {
        frame += "\x1b[?25l";
        cursorVisible_ = false;
    }
    shown_.cursor = cursor;
    shown_.usedRows = picture.usedRows;
    if (frame.empty()) return;
    // Terminals that know synchronized output show the frame whole; the others ignore the mode.
    out += "\x1b[?2026h";
    out += frame;
    out += "\x1b[?2026l";
}

} // namespace host::tty
