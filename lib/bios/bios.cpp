// The PC's BIOS: power-on state, the video service (INT 10h), the keyboard service (INT 16h) and the
// timer interrupt (INT 08h), with the BIOS data area kept as an IBM-compatible VGA BIOS keeps it.
#include "bios/bios.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "bios/data_area.h"
#include "bios/keyboard.h"
#include "bios/power_on.h"
#include "bios/rom_font.h"
#include "pc/devices/devices.h"
#include "pc/machine.h"

namespace bios {

namespace {

// Where the ROMs keep what programs may point at.
constexpr pc::FarAddress timerHandlerAddress{0xFEA5, 0xF000}; // IBM's INT 08h entry
constexpr pc::FarAddress dummyReturnAddress{0xFF53, 0xF000};  // a lone IRET
constexpr pc::FarAddress font8x8LowerHalf{0xFA6E, 0xF000};    // the system ROM's 8x8 graphics font
constexpr pc::FarAddress videoPrintScreenAddress{0x0100, 0xC000};
constexpr std::uint16_t videoRomSegment = 0xC000;
constexpr std::uint16_t font8x16Offset = 0x1000, font8x8Offset = 0x2000;

constexpr std::uint32_t ticksPerDay = 0x1800B0;

void setCrtc(std::uint8_t index, std::uint8_t value) {
    pc::vga().crtc[index] = value;
}

void programCursorLocation() {
    std::uint8_t page = bda::readByte(bda::activePage);
    std::uint16_t position = bda::readWord(bda::cursorPositionOf(page));
    std::uint16_t location = std::uint16_t(bda::readWord(bda::pageStart) / 2 +
                                           (position >> 8) * bda::readWord(bda::columns) + (position & 0xFF));
    setCrtc(0x0E, std::uint8_t(location >> 8));
    setCrtc(0x0F, std::uint8_t(location));
}

// INT 10h AH=01h with the IBM VGA BIOS's cursor emulation: a shape given for an 8-line CGA cell is moved
// to the bottom of the taller cell, keeping its height.
void setCursorShape(std::uint16_t shape) {
    bda::writeWord(bda::cursorType, shape);
    std::uint8_t start = shape >> 8, end = shape & 0xFF;
    if ((start & 0x60) == 0x20) { // the CGA "no cursor" code: end before start, so nothing shows
        setCrtc(0x0A, 0x1E);
        setCrtc(0x0B, 0x00);
        return;
    }
    bool emulate = !(bda::readByte(bda::videoControl) & 0x01);
    if (emulate && !((start | end) & 0xE0)) {
        std::uint8_t height = std::uint8_t(bda::readWord(bda::characterHeight) - 1);
        if (end < start) {
            if (end != 0) {
                start = end;
                end = height;
            }
        } else if (end > 3) {
            if (start + 2 < end) {
                end = height;
                if (start > 2) start = std::uint8_t((height + 1) / 2);
            } else {
                start = std::uint8_t(start - end + height);
                end = height;
                if (height > 12) {
                    --start;
                    --end;
                }
            }
        }
    }
    setCrtc(0x0A, start);
    setCrtc(0x0B, end);
}

void setVideoMode(std::uint8_t request) {
    const std::uint8_t number = std::uint8_t(request & ~mode::keepMemory);
    bool text = number == mode::text80x25Grey || number == mode::text80x25Colour;
    if (!text && number != mode::graphics320x200x256) return; // the colour text modes and 13h only
    bool clear = !(request & mode::keepMemory);

    pc::vga().setMode(text ? pc::Vga::Kind::text : pc::Vga::Kind::graphics256, pc::now());
    // The attribute controller always gets the mode's table; the DAC only while default palette
    // loading is enabled (0040:0089 bit 3 clear).
    std::array<pc::Rgb6, 256> keptDac = pc::vga().dac;
    if (text)
        pc::vga().loadDefaultTextPalette();
    else
        pc::vga().loadDefault256Palette();
    if (bda::readByte(bda::vgaFlags) & 0x08)
        pc::vga().dac = keptDac;
    else
        pc::spendTicks(pc::portAccessTicks * 4 * (text ? 64 : 248));
    pc::spendTicks(pc::portAccessTicks * 2 * 60); // the register tables

    if (clear) {
        if (text)
            pc::fillVideoWords(pc::colourTextSegment, 0, 0x0720, 0x4000);
        else
            pc::fillVideoWords(pc::graphicsSegment, 0, 0x0000, 0x8000);
    }
    if (text) pc::vga().loadFont(romFont8x16, 16);

    bda::writeByte(bda::videoMode, number);
    bda::writeWord(bda::columns, text ? 80 : 40);
    bda::writeWord(bda::pageSize, text ? 0x1000 : 0x2000);
    bda::writeWord(bda::pageStart, 0);
    for (int page = 0; page < 8; ++page) bda::writeWord(bda::cursorPositionOf(page), 0);
    bda::writeByte(bda::activePage, 0);
    bda::writeWord(bda::crtcBase, 0x3D4);
    bda::writeByte(bda::modeSelect, text ? 0x29 : 0x09);
    bda::writeByte(bda::cgaPalette, 0x30);
    bda::writeByte(bda::rowsMinusOne, 24);
    bda::writeWord(bda::characterHeight, text ? 16 : 8);
    bda::writeByte(bda::videoControl, std::uint8_t((bda::readByte(bda::videoControl) & ~mode::keepMemory) |
                                                   (request & mode::keepMemory)));
    bda::writeWord(bda::cursorType, text ? 0x0607 : 0x0000); // the mode table itself programs CRTC 0Ah/0Bh
    programCursorLocation();

    // INT 1Fh and INT 43h: the 8x8 font's upper and lower halves in text modes, the mode's font in graphics.
    pc::setVector(0x43, text ? font8x8LowerHalf : pc::FarAddress{font8x8Offset, videoRomSegment});
    pc::setVector(0x1F, {std::uint16_t(font8x8LowerHalf.offset + 0x400), font8x8LowerHalf.segment});
}

void loadRom8x8Font() {
    pc::vga().loadFont(romFont8x8, 8);
    pc::spendTicks(pc::videoAccessTicks * 256 * 8);
    std::uint8_t height = 8;
    setCrtc(0x09, std::uint8_t((pc::vga().crtc[0x09] & 0xE0) | (height - 1)));
    std::uint8_t rows = std::uint8_t(pc::vga().timing.displayedLines / height);
    bda::writeByte(bda::rowsMinusOne, std::uint8_t(rows - 1));
    bda::writeWord(bda::characterHeight, height);
    // The recomputed page size: IBM's routine adds 100h to rows x columns x 2.
    bda::writeWord(bda::pageSize, std::uint16_t(rows * bda::readWord(bda::columns) * 2 + 0x100));
    setCursorShape(std::uint16_t((height - 2) << 8 | (height - 1)));
}

void fontInformation(Regs& r) {
    r.cx = bda::readWord(bda::characterHeight);
    r.setDl(bda::readByte(bda::rowsMinusOne));
    pc::FarAddress pointer;
    switch (r.bh()) {
    case 0x00: pointer = pc::getVector(0x1F); break;
    case 0x01: pointer = pc::getVector(0x43); break;
    case 0x03: pointer = {font8x8Offset, videoRomSegment}; break;
    case 0x04: pointer = {std::uint16_t(font8x8Offset + 0x400), videoRomSegment}; break;
    case 0x06: pointer = {font8x16Offset, videoRomSegment}; break;
    default: pointer = {}; break; // the 8x14 and 9-dot alternate tables are not in this ROM
    }
    r.es = pointer.segment;
    r.bp = pointer.offset;
}

void scrollUp(const Regs& r) {
    int top = r.ch(), left = r.cl(), bottom = r.dh(), right = r.dl();
    int columns = bda::readWord(bda::columns);
    int rows = bda::readByte(bda::rowsMinusOne) + 1;
    right = std::min(right, columns - 1);
    bottom = std::min(bottom, rows - 1);
    if (top > bottom || left > right) return;
    int lines = r.al() == 0 || r.al() > bottom - top ? bottom - top + 1 : r.al();
    std::uint16_t page = bda::readWord(bda::pageStart);
    auto cell = [&](int row, int column) { return std::uint16_t(page + (row * columns + column) * 2); };
    for (int row = top; row + lines <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            pc::pokeVideoWord(pc::colourTextSegment, cell(row, column),
                              pc::peekWord(pc::colourTextSegment, cell(row + lines, column)));
    std::uint16_t blank = std::uint16_t(r.bh() << 8 | 0x20);
    for (int row = bottom - lines + 1; row <= bottom; ++row)
        pc::fillVideoWords(pc::colourTextSegment, cell(row, left), blank, std::size_t(right - left + 1));
}

// ---- the BIOS's own interrupt handlers ------------------------------------------------------------

void timerInterrupt() {
    pc::enableInterrupts();
    std::uint32_t ticks = std::uint32_t(bda::readWord(bda::timerTicks)) |
                          std::uint32_t(bda::readWord(bda::timerTicks + 2)) << 16;
    if (++ticks >= ticksPerDay) {
        ticks = 0;
        bda::writeByte(bda::midnight, 1);
    }
    bda::writeWord(bda::timerTicks, std::uint16_t(ticks));
    bda::writeWord(bda::timerTicks + 2, std::uint16_t(ticks >> 16));
    if (std::uint8_t count = bda::readByte(bda::motorCount); count != 0) {
        bda::writeByte(bda::motorCount, --count);
        if (count == 0) {
            bda::writeByte(bda::motorStatus, bda::readByte(bda::motorStatus) & 0xF0);
            pc::outPort(0x3F2, 0x0C);
        }
    }
    pc::callInterrupt(0x1C);
    pc::disableInterrupts();
    pc::outPort(0x20, 0x20);
}

void interruptReturn() {}

// The video BIOS's print-screen routine; there is no printer on this PC.
void videoPrintScreen() {}

// INT 16h AH=00h/01h hide what only a 101-key keyboard can produce and translate the grey keys.
std::optional<std::uint16_t> translateForStandardCall(std::uint16_t keyWord) {
    std::uint8_t character = keyWord & 0xFF, scan = keyWord >> 8;
    if (keyWord == 0) return keyWord; // the Ctrl-Break placeholder
    if (scan == 0xE0) return std::uint16_t(character == 0x2F ? 0x352F : 0x1C00 | character);
    if (scan > 0x84) return std::nullopt;
    if (character == 0xF0 && scan != 0) return std::nullopt;
    if (character == 0xE0) return std::uint16_t(keyWord & 0xFF00);
    return keyWord;
}

// The program waits on the keyboard: let the host act (a person types), then let time pass until it has.
void waitForKey() {
    while (keyBufferEmpty()) {
        if (pc::Host* host = pc::attachedHost()) host->keyboardIdle();
        if (!keyBufferEmpty()) break;
        pc::enableInterrupts(); // the BIOS waits with interrupts on
        pc::idleUntil(pc::nextEventTime());
    }
}

void noteUnknownFunction(const char* service, const Regs& r) {
    char what[48];
    std::snprintf(what, sizeof what, "%s AX=%04Xh", service, r.ax);
    pc::noteUnmodelled(what);
}

} // namespace

void powerOn() {
    pc::resetMachine();
    pc::plugStandardDevices();
    std::memset(pc::farPtr(0, 0), 0, 0x500);
    for (int vector = 0; vector < 256; ++vector) pc::setVector(std::uint8_t(vector), dummyReturnAddress);
    pc::defineCode(dummyReturnAddress, interruptReturn);
    pc::defineCode(timerHandlerAddress, timerInterrupt);
    pc::defineCode(videoPrintScreenAddress, videoPrintScreen);
    pc::setVector(0x08, timerHandlerAddress);

    // The ROM fonts stand where the pointers of INT 10h AX=1130h and the vectors 1Fh/43h say.
    std::memcpy(pc::farPtr(videoRomSegment, font8x16Offset), romFont8x16, sizeof romFont8x16);
    std::memcpy(pc::farPtr(videoRomSegment, font8x8Offset), romFont8x8, sizeof romFont8x8);
    std::memcpy(pc::farPtr(font8x8LowerHalf), romFont8x8, sizeof romFont8x8);

    bda::writeWord(bda::equipment, 0x0063); // floppy, maths coprocessor absent, 80x25 colour
    bda::writeWord(bda::memorySize, 640);
    bda::writeWord(bda::keyHead, bda::keyBuffer);
    bda::writeWord(bda::keyTail, bda::keyBuffer);
    bda::writeWord(bda::keyBufferStartPointer, bda::keyBuffer);
    bda::writeWord(bda::keyBufferEndPointer, bda::keyBufferLimit);
    bda::writeByte(bda::keyboardFlags, 0x20); // Num Lock on
    bda::writeByte(bda::videoControl, 0x60);
    bda::writeByte(bda::switches, 0x09);
    bda::writeByte(bda::vgaFlags, 0x51);

    setVideoMode(mode::text80x25Colour);
    // The BIOS's timer: channel 0 at divisor 65536, IRQ 0 unmasked.
    pc::outPort(0x43, 0x36);
    pc::outPort(0x40, 0x00);
    pc::outPort(0x40, 0x00);
    pc::outPort(0x21, 0xB8);
}

void int10(Regs& r) {
    pc::spendTicks(pc::biosCallTicks);
    switch (r.ah()) {
    case video::setMode: setVideoMode(r.al()); break;
    case video::setCursorShape: setCursorShape(r.cx); break;
    case video::setCursorPosition:
        bda::writeWord(bda::cursorPositionOf(r.bh()), r.dx);
        if ((r.bh() & 7) == bda::readByte(bda::activePage)) programCursorLocation();
        break;
    case video::readCursor:
        r.cx = bda::readWord(bda::cursorType);
        r.dx = bda::readWord(bda::cursorPositionOf(r.bh()));
        break;
    case video::selectPage: {
        std::uint8_t page = r.al() & 7;
        bda::writeByte(bda::activePage, page);
        std::uint16_t start = std::uint16_t(page * bda::readWord(bda::pageSize));
        bda::writeWord(bda::pageStart, start);
        setCrtc(0x0C, std::uint8_t((start / 2) >> 8));
        setCrtc(0x0D, std::uint8_t(start / 2));
        programCursorLocation();
        break;
    }
    case video::scrollUp: scrollUp(r); break;
    case video::readMode:
        r.setAl(std::uint8_t(bda::readByte(bda::videoMode) |
                             (bda::readByte(bda::videoControl) & mode::keepMemory)));
        r.setAh(std::uint8_t(bda::readWord(bda::columns)));
        r.setBh(bda::readByte(bda::activePage));
        break;
    case video::characterGenerator:
        if (r.al() == video::loadRom8x8Font && r.bl() == 0)
            loadRom8x8Font();
        else if (r.al() == video::fontInformation)
            fontInformation(r);
        else
            noteUnknownFunction("INT 10h", r);
        break;
    case video::alternateSelect:
        if (r.bl() == video::alternatePrintScreen)
            pc::setVector(0x05, videoPrintScreenAddress);
        else
            noteUnknownFunction("INT 10h", r);
        break;
    default: noteUnknownFunction("INT 10h", r); // it returns with the registers unchanged
    }
}

void int16(Regs& r) {
    pc::spendTicks(pc::biosCallTicks);
    switch (r.ah()) {
    case keyboardService::readKey:
    case keyboardService::readExtendedKey:
        for (;;) {
            waitForKey();
            std::uint16_t keyWord = popBufferedKey();
            if (r.ah() == keyboardService::readExtendedKey) {
                r.ax = keyWord;
                return;
            }
            if (auto translated = translateForStandardCall(keyWord)) {
                r.ax = *translated;
                return;
            }
        }
    case keyboardService::keyStatus:
    case keyboardService::extendedKeyStatus:
        if (keyBufferEmpty())
            if (pc::Host* host = pc::attachedHost()) host->keyboardIdle();
        while (!keyBufferEmpty()) {
            std::uint16_t keyWord = peekBufferedKey();
            std::optional<std::uint16_t> shown =
                r.ah() == keyboardService::extendedKeyStatus ? keyWord : translateForStandardCall(keyWord);
            if (shown) {
                r.ax = *shown;
                r.zeroFlag = false;
                pc::enableInterrupts();
                return;
            }
            popBufferedKey();
        }
        r.zeroFlag = true;
        pc::enableInterrupts();
        break;
    case keyboardService::shiftFlags: r.setAl(bda::readByte(bda::keyboardFlags)); break;
    default: noteUnknownFunction("INT 16h", r);
    }
}

} // namespace bios
