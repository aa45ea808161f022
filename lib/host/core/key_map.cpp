// What a character, a control key and Ctrl-Break typed at a front end do on the PC.
#include "host/core/key_map.h"

#include "bios/cp437.h"
#include "bios/key_codes.h"

namespace host {

std::uint16_t keyForText(char32_t character) {
    // A control code that arrives as its own byte types itself (Ctrl + its letter).
    if (character < 0x20) return bios::key::forCharacter(std::uint8_t(character));
    // The pictures code page 437 shows for 01h-1Fh are no keys on the PC's keyboard.
    const auto code = bios::cp437Of(character);
    if (!code || *code < 0x20) return 0;
    return bios::key::forCharacter(*code);
}

KeyAction controlKey(char letter) {
    if (letter == 'c') return {KeyAction::Kind::ctrlBreak};
    return pushKey(bios::key::forCharacter(std::uint8_t(letter - 'a' + 1)));
}

void deliver(KeyAction action, KeyQueue& keys) {
    switch (action.kind) {
    case KeyAction::Kind::pushKey: keys.push(action.keyWord); break;
    case KeyAction::Kind::ctrlBreak: keys.pressCtrlBreak(); break;
    default: break;
    }
}

} // namespace host
