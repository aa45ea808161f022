// The host's queue of typed keys in front of the BIOS keyboard buffer.
#include "host/core/key_queue.h"

#include "bios/keyboard.h"

namespace host {

void KeyQueue::pressCtrlBreak() {
    keys_.clear();
    bios::pressCtrlBreak();
}

void KeyQueue::fillBiosBuffer() {
    while (!keys_.empty() && !bios::keyBufferFull()) {
        bios::pushKey(keys_.front());
        keys_.pop_front();
    }
}

} // namespace host
