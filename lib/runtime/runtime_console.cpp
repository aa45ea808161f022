// Console output and key input. Characters go straight into video memory at the BIOS cursor, the way
// the runtime's direct-video output does it, and the BIOS cursor is moved after each write call.
#include <algorithm>

#include "bios/bios.h"
#include "bios/data_area.h"
#include "bios/keyboard.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace runtime {

namespace {

// A checked write first deals with a pending break, then reads the BIOS cursor, passes the text
// one character at a time over a local copy of it, and stores the result back once. Output and key
// input share the attribute, the window bounds, the break flag and a held-back scan code, which
// startConsole sets before the program's main block runs. The window bounds are zero-based and
// inclusive.
struct Window {
    int left = 0, top = 0, right = 79, bottom = 24;
};

std::uint8_t attribute = 0x07;
Window window;
std::uint8_t pendingScanCode = 0;
bool scanCodePending = false;
bool breakPressed = false;

void ctrlBreakHandler() {
    // The handler only sets a flag; checkBreak acts on it later from the program's own calls, so
    // halt's exception is not thrown from inside the interrupt.
    breakPressed = true;
}

struct Cursor {
    int column = 0, row = 0;
};

Cursor biosCursor() {
    bios::Regs r;
    r.setAh(bios::video::readCursor);
    bios::int10(r);
    return {r.dl(), r.dh()};
}

void setBiosCursor(Cursor c) {
    bios::Regs r;
    r.setAh(bios::video::setCursorPosition);
    r.setDh(std::uint8_t(c.row));
    r.setDl(std::uint8_t(c.column));
    bios::int10(r);
}

void scrollWindowUp() {
    bios::Regs r;
    r.setAh(bios::video::scrollUp);
    r.setAl(1);
    r.setBh(attribute);
    r.setCh(std::uint8_t(window.top));
    r.setCl(std::uint8_t(window.left));
    r.setDh(std::uint8_t(window.bottom));
    r.setDl(std::uint8_t(window.right));
    bios::int10(r);
}

void lineFeed(Cursor& c) {
    if (c.row == window.bottom)
        scrollWindowUp();
    else
        ++c.row;
}

void putCharacter(Cursor& c, char ch) {
    switch (std::uint8_t(ch)) {
    case 7:
        if (pc::Host* host = pc::attachedHost()) host->bell();
        return;
    case 8:
        if (c.column > window.left) --c.column;
        return;
    case 10: lineFeed(c); return;
    case 13: c.column = window.left; return;
    default: break;
    }
    std::uint16_t columns = bios::bda::readWord(bios::bda::columns);
    std::uint16_t pageStart = bios::bda::readWord(bios::bda::pageStart);
    // A cell takes two bytes: with 80 columns and page start 0, row 2, column 5 gives (2 * 80 + 5)
    // * 2 = 330.
    std::uint16_t offset = std::uint16_t(pageStart + (c.row * columns + c.column) * 2);
    pc::pokeVideoWord(pc::colourTextSegment, offset, std::uint16_t(attribute << 8 | std::uint8_t(ch)));
    if (++c.column > window.right) {
        c.column = window.left;
        lineFeed(c);
    }
}

void output(std::string_view text) {
    Cursor c = biosCursor();
    for (char ch : text) putCharacter(c, ch);
    setBiosCursor(c);
}

} // namespace

void startConsole() {
    attribute = 0x07;
    scanCodePending = false;
    breakPressed = false;
    window = {};
    // A column count of 0 is taken as 1, so right cannot fall below left; 80 columns give 79.
    window.right = std::max<int>(bios::bda::readWord(bios::bda::columns), 1) - 1;
    window.bottom = bios::bda::readByte(bios::bda::rowsMinusOne);
    // The colours in force are those of the screen under the cursor.
    Cursor c = biosCursor();
    std::uint16_t columns = bios::bda::readWord(bios::bda::columns);
    attribute = pc::peekByte(pc::colourTextSegment, std::uint16_t((c.row * columns + c.column) * 2 + 1));
    pc::setVector(0x1B, pc::codeAddress(ctrlBreakHandler));
}

std::uint8_t textAttribute() {
    return attribute;
}

void textColour(std::uint8_t colour) {
    // Colour 20 (14h) becomes 84h: foreground 4 with the blink bit. The mask below keeps only the
    // background, so a colour up to 15 also switches blinking off.
    if (colour > 15) colour = std::uint8_t((colour & 0x0F) | 0x80);
    attribute = std::uint8_t((attribute & 0x70) | colour);
}

void textBackground(std::uint8_t colour) {
    attribute = std::uint8_t((attribute & 0x8F) | ((colour & 7) << 4));
}

void checkBreak() {
    if (!breakPressed) return;
    // Cleared before halt throws, so exit procedures, which run afterwards, can write without
    // ending at the same break again.
    breakPressed = false;
    bios::clearKeyBuffer();
    scanCodePending = false;
    output("^C\r\n");
    halt(255);
}

void write(std::string_view text) {
    checkBreak();
    output(text);
}

void write(char c) {
    write(std::string_view(&c, 1));
}

void writeln(std::string_view text) {
    checkBreak();
    output(text);
    output("\r\n");
}

void writeUnchecked(std::string_view text) {
    output(text);
}

char readKey() {
    checkBreak();
    if (scanCodePending) {
        scanCodePending = false;
        return char(pendingScanCode);
    }
    bios::Regs r;
    r.setAh(bios::keyboardService::readKey);
    bios::int16(r);
    // Ctrl-Break may arrive while the BIOS call waits, so the flag is tested again before the key
    // is handed out.
    checkBreak();
    if (r.al() == 0) {
        pendingScanCode = r.ah();
        scanCodePending = true;
    }
    return char(r.al());
}

bool keyPressed() {
    // The second half of an extended key is held here and not in the BIOS buffer, so it must be
    // looked at first.
    if (scanCodePending) return true;
    bios::Regs r;
    r.setAh(bios::keyboardService::keyStatus);
    bios::int16(r);
    return !r.zeroFlag;
}

} // namespace runtime
