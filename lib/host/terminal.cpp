// The terminal front end's pure parts: the keyboard's bytes as key words, the VGA's screen as the
// terminal's cells, and the escape sequences that bring the terminal there.
#include "host/terminal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "bios/cp437.h"
#include "bios/keyboard.h"

namespace host::tty {

// ---- keyboard ------------------------------------------------------------------------------------

namespace {

constexpr char esc = '\x1b';

KeyEvent keyOf(std::uint16_t keyWord) {
    return KeyEvent{false, keyWord};
}

// The key a control code or a character types. 0 when it types nothing the PC has a key for.
std::uint16_t keyWordOfCharacter(char32_t c) {
    switch (c) {
    case 0x7F:
    case 0x08: return bios::key::backspace; // terminals differ in what their Backspace sends
    case '\r':
    case '\n': return bios::key::enter;
    case '\t': return bios::key::tab;
    case 0x00: return 0; // Ctrl-Space: no character on the PC's keyboard
    default: break;
    }
    auto code = bios::cp437Of(c);
    if (!code) return 0;
    return bios::key::forCharacter(*code);
}

std::uint16_t keyWordOfFinal(char final) {
    switch (final) {
    case 'A': return bios::key::up;
    case 'B': return bios::key::down;
    case 'C': return bios::key::right;
    case 'D': return bios::key::left;
    case 'H': return bios::key::home;
    case 'F': return bios::key::end;
    case 'P': return bios::key::function(1);
    case 'Q': return bios::key::function(2);
    case 'R': return bios::key::function(3);
    case 'S': return bios::key::function(4);
    case 'Z': return 0x0F00;           // Shift-Tab (back-tab)
    case 'M': return bios::key::enter; // keypad Enter in application mode
    default: return 0;
    }
}

// ESC [ n ~, the VT220 way of sending the editing and function keys.
std::uint16_t keyWordOfTilde(int n) {
    switch (n) {
    case 1:
    case 7: return bios::key::home;
    case 2: return bios::key::insert;
    case 3: return bios::key::del;
    case 4:
    case 8: return bios::key::end;
    case 5: return bios::key::pageUp;
    case 6: return bios::key::pageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return bios::key::function(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return bios::key::function(n - 11);
    default: return 0;
    }
}

int utf8Length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0; // a stray continuation byte or worse
}

} // namespace

bool InputDecoder::decodeOne(std::string_view text, std::size_t& pos, std::vector<KeyEvent>& out) {
    const std::size_t size = text.size();
    const std::uint8_t first = std::uint8_t(text[pos]);
    const bool afterCr = std::exchange(pastedCr_, false);
    if (pasting_ && first != std::uint8_t(esc)) {
        pastedCr_ = first == '\r';
        if ((first == '\n' && afterCr) || first == 0x03 || first == 0x1A) {
            ++pos;
            return true;
        }
    }
    if (first == 0x03) { // ISIG is off, so Ctrl-C arrives as its byte: the PC's Ctrl-Break
        out.push_back(KeyEvent{true, 0});
        ++pos;
        return true;
    }
    if (first == 0x1A) { // and Ctrl-Z as its byte: the terminal's suspend
        out.push_back(KeyEvent{false, 0, true});
        ++pos;
        return true;
    }
    if (first != std::uint8_t(esc)) {
        int length = utf8Length(first);
        if (length == 0) {
            ++pos; // not a character: dropped
            return true;
        }
        if (pos + std::size_t(length) > size) return false;
        std::string one(text.substr(pos, std::size_t(length)));
        std::size_t at = 0;
        auto c = bios::decodeUtf8(one, at);
        pos += std::size_t(length);
        if (c) {
            if (std::uint16_t word = keyWordOfCharacter(*c)) out.push_back(keyOf(word));
        }
        return true;
    }

    if (pos + 1 >= size) return false; // ESC alone so far: Esc, or the start of a sequence
    const char second = text[pos + 1];
    if (second == 'O') { // SS3: one final byte
        if (pos + 2 >= size) return false;
        if (std::uint16_t word = keyWordOfFinal(text[pos + 2])) out.push_back(keyOf(word));
        pos += 3;
        return true;
    }
    if (second == '[') {
        std::size_t at = pos + 2;
        if (at < size && text[at] == '[') { // the Linux console's F1-F5: ESC [ [ A..E
            if (at + 1 >= size) return false;
            char final = text[at + 1];
            if (final >= 'A' && final <= 'E') out.push_back(keyOf(bios::key::function(final - 'A' + 1)));
            pos = at + 2;
            return true;
        }
        // CSI: parameter bytes, intermediate bytes, one final byte.
        int firstParameter = 0;
        bool inFirst = true;
        while (at < size && std::uint8_t(text[at]) >= 0x30 && std::uint8_t(text[at]) <= 0x3F) {
            char c = text[at++];
            if (c >= '0' && c <= '9' && inFirst)
                firstParameter = std::min(firstParameter * 10 + (c - '0'), 9999);
            else
                inFirst = false;
        }
        while (at < size && std::uint8_t(text[at]) >= 0x20 && std::uint8_t(text[at]) <= 0x2F) ++at;
        if (at >= size) return false;
        const std::uint8_t final = std::uint8_t(text[at]);
        if (final < 0x40 || final > 0x7E) { // broken off: drop what was read, go on from the odd byte
            pos = at;
            return true;
        }
        if (final == '~' && (firstParameter == 200 || firstParameter == 201)) { // a paste's markers
            pasting_ = firstParameter == 200;
            pos = at + 1;
            return true;
        }
        std::uint16_t word = final == '~' ? keyWordOfTilde(firstParameter) : keyWordOfFinal(char(final));
        if (word) out.push_back(keyOf(word)); // modifiers (ESC [ 1 ; 5 A) are not the PC's to see
        pos = at + 1;
        return true;
    }
    // ESC before anything else is the Esc key pressed just before it.
    out.push_back(keyOf(bios::key::escape));
    ++pos;
    return true;
}

void InputDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
    pending_.append(bytes);
    std::string_view text = pending_;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!decodeOne(text, pos, out)) break;
    }
    pending_.erase(0, pos);
}

void InputDecoder::flush(std::vector<KeyEvent>& out) {
    if (pending_.empty()) return;
    if (pending_[0] == esc) {
        out.push_back(keyOf(bios::key::escape));
        // ESC [ or ESC O alone: Esc followed by that character, as typed.
        std::string rest = pending_.substr(1);
        pending_.clear();
        if (rest.size() == 1) {
            if (std::uint16_t word = keyWordOfCharacter(char32_t(std::uint8_t(rest[0]))))
                out.push_back(keyOf(word));
        }
        return;
    }
    pending_.clear(); // an unfinished UTF-8 character: nothing to type
}

// ---- composing pictures -------------------------------------------------------------------------------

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

// ---- writing to the terminal ---------------------------------------------------------------------------

namespace {

void appendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

} // namespace

void appendColour(std::string& out, bool foreground, std::uint32_t rgb) {
    if (rgb == terminalDefault) {
        out += foreground ? "39" : "49";
        return;
    }
    out += foreground ? "38;2;" : "48;2;";
    appendNumber(out, int(rgb >> 16 & 0xFF));
    out += ';';
    appendNumber(out, int(rgb >> 8 & 0xFF));
    out += ';';
    appendNumber(out, int(rgb & 0xFF));
}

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
