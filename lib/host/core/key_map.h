// What a key pressed at the window or the terminal does on the PC, in the terms both front ends share:
// a key word for the BIOS buffer (bios/key_codes.h), the PC's Ctrl-Break, or something the front end
// does itself (the terminal's suspend, the window's full screen). Each front end maps its own events
// (SDL's key codes, the terminal's bytes) onto these; what a character or a control key types is
// decided here once for both.
#pragma once

#include <cstdint>

#include "host/core/key_queue.h"

namespace host {

struct KeyAction {
    enum class Kind { none, pushKey, ctrlBreak, suspend, toggleFullScreen };
    Kind kind = Kind::none;
    std::uint16_t keyWord = 0; // for pushKey
    friend bool operator==(KeyAction, KeyAction) = default;
};

inline KeyAction pushKey(std::uint16_t keyWord) {
    return {KeyAction::Kind::pushKey, keyWord};
}

// The key that types a character given as text (Unicode): its code-page-437 key, or 0 when the PC's
// keyboard has none for it. Control characters are not text: see controlKey.
std::uint16_t keyForText(char32_t character);

// Ctrl held with a letter ('a' to 'z'): the control code it types, except Ctrl-C, which is the PC's
// Ctrl-Break (as DOS takes it).
KeyAction controlKey(char letter);

// Hands the PC's part of an action to the key queue: a key word or Ctrl-Break. The front end's own
// actions are its to carry out.
void deliver(KeyAction action, KeyQueue& keys);

} // namespace host
