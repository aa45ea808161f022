#include "bios/keyboard.h"

#include "pc/machine.h"
#include "pc/pc.h"

namespace bios {

namespace {

// Offsets in the BIOS data area.
constexpr std::uint16_t bufferHead = 0x1A, bufferTail = 0x1C, bufferStart = 0x1E, bufferEnd = 0x3E;
constexpr std::uint16_t breakFlag = 0x71;

std::uint16_t advance(std::uint16_t offset) {
    offset = std::uint16_t(offset + 2);
    return offset == bufferEnd ? bufferStart : offset;
}

std::uint64_t storedCount = 0;

std::uint16_t head() {
    return pc::peekWord(pc::biosDataSegment, bufferHead);
}
std::uint16_t tail() {
    return pc::peekWord(pc::biosDataSegment, bufferTail);
}

} // namespace

bool pushKey(std::uint16_t keyWord) {
    std::uint16_t t = tail(), next = advance(t);
    if (next == head()) {
        if (pc::Host* host = pc::attachedHost()) host->bell();
        return false;
    }
    pc::storeWord(pc::biosDataSegment, t, keyWord);
    pc::storeWord(pc::biosDataSegment, bufferTail, next);
    ++storedCount;
    return true;
}

void pressCtrlBreak() {
    clearKeyBuffer();
    pc::storeByte(pc::biosDataSegment, breakFlag,
                  std::uint8_t(pc::peekByte(pc::biosDataSegment, breakFlag) | 0x80));
    pc::callInterrupt(0x1B);
    pushKey(0x0000);
}

std::uint64_t keysStored() {
    return storedCount;
}

bool keyBufferEmpty() {
    return head() == tail();
}
std::uint16_t peekBufferedKey() {
    return pc::peekWord(pc::biosDataSegment, head());
}

std::uint16_t popBufferedKey() {
    std::uint16_t h = head();
    std::uint16_t keyWord = pc::peekWord(pc::biosDataSegment, h);
    pc::storeWord(pc::biosDataSegment, bufferHead, advance(h));
    return keyWord;
}

void clearKeyBuffer() {
    pc::storeWord(pc::biosDataSegment, bufferHead, tail());
}

int bufferedKeyCount() {
    int slots = (bufferEnd - bufferStart) / 2;
    return ((tail() - head()) / 2 + slots) % slots;
}

} // namespace bios
