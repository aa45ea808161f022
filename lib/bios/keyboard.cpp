// The BIOS keyboard buffer's ring in the data area: keys stored at its tail, taken from its head.
#include "bios/keyboard.h"

#include "bios/data_area.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace bios {

namespace {

// Offsets step by one word and wrap by equality, so they must stay even: 3Ch + 2 = 3Eh gives 1Eh.
std::uint16_t advance(std::uint16_t offset) {
    offset = std::uint16_t(offset + 2);
    return offset == bda::keyBufferLimit ? bda::keyBuffer : offset;
}

std::uint16_t head() {
    return bda::readWord(bda::keyHead);
}
std::uint16_t tail() {
    return bda::readWord(bda::keyTail);
}

} // namespace

bool pushKey(std::uint16_t keyWord) {
    if (keyBufferFull()) {
        if (pc::Host* host = pc::attachedHost()) host->bell();
        return false;
    }
    std::uint16_t t = tail();
    bda::writeWord(t, keyWord);
    bda::writeWord(bda::keyTail, advance(t));
    return true;
}

void pressCtrlBreak() {
    clearKeyBuffer();
    bda::writeByte(bda::breakFlag, std::uint8_t(bda::readByte(bda::breakFlag) | 0x80));
    pc::callInterrupt(0x1B);
    // Pushed after INT 1Bh returns, so the 0000h word lands behind any keys its handler stored.
    pushKey(0x0000);
}

bool keyBufferEmpty() {
    return head() == tail();
}
bool keyBufferFull() {
    // Equal pointers already mean empty, so one of the 16 slots stays unused.
    return advance(tail()) == head();
}
std::uint16_t peekBufferedKey() {
    return bda::readWord(head());
}

// Needs a buffered key: on an empty ring the head would pass the tail and 15 stale words would
// count as keys.
std::uint16_t popBufferedKey() {
    std::uint16_t h = head();
    std::uint16_t keyWord = bda::readWord(h);
    bda::writeWord(bda::keyHead, advance(h));
    return keyWord;
}

void clearKeyBuffer() {
    bda::writeWord(bda::keyHead, tail());
}

int bufferedKeyCount() {
    int slots = (bda::keyBufferLimit - bda::keyBuffer) / 2;
    // Adding the slots keeps a wrapped tail's difference from going negative: head 3Ch, tail 20h
    // gives -14 + 16 = 2.
    return ((tail() - head()) / 2 + slots) % slots;
}

} // namespace bios
