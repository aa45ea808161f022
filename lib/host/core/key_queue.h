// What the person typed, kept by the host until the PC's keyboard buffer has room for it. The BIOS
// buffer holds 15 keys; a paste or fast typing brings more at once, and a real keyboard would have
// been slower than the program. So nothing typed is lost and nothing beeps for being too quick.
#pragma once

#include <cstdint>
#include <deque>

namespace host {

class KeyQueue {
  public:
    // A key, behind everything typed before it.
    void push(std::uint16_t keyWord) { keys_.push_back(keyWord); }
    // Ctrl-Break jumps the queue: what waits is dropped, as the BIOS drops what its buffer holds.
    void pressCtrlBreak();
    // Moves waiting keys into the BIOS buffer while it has room (bios::pushKey never beeps from here).
    void fillBiosBuffer();
    // The run has ended: what was typed for the program is nobody else's.
    void discard() { keys_.clear(); }
    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }

  private:
    std::deque<std::uint16_t> keys_;
};

} // namespace host
