/*
 * Keeps the BIOS key buffer as a ring in emulated memory at segment 0040h, so code that peeks
 * there sees the same keys. A key is one word, scan code high and character low; pushKey adds at
 * the tail, popBufferedKey takes from the head. Equal head and tail mean empty, so of 16 slots at
 * most 15 are filled.
 */
#include "platform/keyboard.h"

#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

// Offsets in the BIOS data area.
constexpr std::uint16_t bufferHead = 0x1A, bufferTail = 0x1C, bufferStart = 0x1E, bufferEnd = 0x3E;
constexpr std::uint16_t breakFlag = 0x71;

// Steps one two-byte slot: from 3Ch it reaches 3Eh, the end, and wraps to 1Eh.
std::uint16_t advance(std::uint16_t offset) {
    offset = std::uint16_t(offset + 2);
    return offset == bufferEnd ? bufferStart : offset;
}

// Only grows: popping or clearing keys leaves it alone.
std::uint64_t storedCount = 0;

std::uint16_t head() { return peekWord(biosDataSegment, bufferHead); }
std::uint16_t tail() { return peekWord(biosDataSegment, bufferTail); }

} // namespace

namespace key {

// F1 gives 3B00h; the formula holds for F1 to F10.
std::uint16_t function(int n) { return std::uint16_t((0x3A + n) << 8); }

std::uint16_t forCharacter(std::uint8_t c) {
    // Scan codes of the US keyboard for the printable characters, with the Shift variants on the same key.
    static constexpr const char* rows[] = {
        "\x02" "1!", "\x03" "2@", "\x04" "3#", "\x05" "4$", "\x06" "5%", "\x07" "6^", "\x08" "7&", "\x09" "8*",
        "\x0A" "9(", "\x0B" "0)", "\x0C" "-_", "\x0D" "=+", "\x10" "qQ", "\x11" "wW", "\x12" "eE", "\x13" "rR",
        "\x14" "tT", "\x15" "yY", "\x16" "uU", "\x17" "iI", "\x18" "oO", "\x19" "pP", "\x1A" "[{", "\x1B" "]}",
        "\x1E" "aA", "\x1F" "sS", "\x20" "dD", "\x21" "fF", "\x22" "gG", "\x23" "hH", "\x24" "jJ", "\x25" "kK",
        "\x26" "lL", "\x27" ";:", "\x28" "'\"", "\x29" "`~", "\x2B" "\\|", "\x2C" "zZ", "\x2D" "xX", "\x2E" "cC",
        "\x2F" "vV", "\x30" "bB", "\x31" "nN", "\x32" "mM", "\x33" ",<", "\x34" ".>", "\x35" "/?", "\x39" "  "};
    for (const char* row : rows) {
        if (std::uint8_t(row[1]) == c || std::uint8_t(row[2]) == c)
            return std::uint16_t(std::uint8_t(row[0]) << 8 | c);
    }
    // Tested before the Ctrl rule, which would turn 8 into Ctrl+H. That rule borrows the letter's
    // scan code: 1 becomes 'a', 1E61h, then 1E01h.
    switch (c) {
    case 8: return backspace;
    case 9: return tab;
    case 13: return enter;
    case 27: return escape;
    default: break;
    }
    // Ctrl + letter gives 01h-1Ah on the letter's key.
    if (c >= 1 && c <= 26) return std::uint16_t((forCharacter(std::uint8_t(c + 0x60)) & 0xFF00) | c);
    // Anything else (code-page-437 graphics and the like) is typed with Alt + keypad digits: no scan code.
    return std::uint16_t(c);
}

} // namespace key

bool pushKey(std::uint16_t keyWord) {
    std::uint16_t t = tail(), next = advance(t);
    // Full: the new key is dropped, since moving the tail onto the head would read as empty.
    if (next == head()) {
        if (Host* host = attachedHost()) host->bell();
        return false;
    }
    storeWord(biosDataSegment, t, keyWord);
    storeWord(biosDataSegment, bufferTail, next);
    ++storedCount;
    return true;
}

// The flag is set before INT 1Bh so the handler can see it; the zero word follows once the handler
// returns.
void pressCtrlBreak() {
    clearKeyBuffer();
    storeByte(biosDataSegment, breakFlag, std::uint8_t(peekByte(biosDataSegment, breakFlag) | 0x80));
    callInterrupt(0x1B);
    pushKey(0x0000);
}

std::uint64_t keysStored() { return storedCount; }

bool keyBufferEmpty() { return head() == tail(); }
std::uint16_t peekBufferedKey() { return peekWord(biosDataSegment, head()); }

// Call only when keyBufferEmpty() is false: the head moves on unchecked.
std::uint16_t popBufferedKey() {
    std::uint16_t h = head();
    std::uint16_t keyWord = peekWord(biosDataSegment, h);
    storeWord(biosDataSegment, bufferHead, advance(h));
    return keyWord;
}

void clearKeyBuffer() { storeWord(biosDataSegment, bufferHead, tail()); }

int bufferedKeyCount() {
    int slots = (bufferEnd - bufferStart) / 2;
    // Adding `slots` mends a wrapped tail: head 3Ch, tail 20h gives -14 + 16 = 2.
    return ((tail() - head()) / 2 + slots) % slots;
}

} // namespace pc
