// The BIOS keyboard buffer in the BIOS data area, as the keyboard interrupt (INT 09h) fills it and
// INT 16h empties it. A key is a word: the character in the low byte, the scan code in the high byte.
#pragma once

#include <cstdint>

#include "bios/key_codes.h"

namespace bios {

// INT 09h storing a key: false (and a beep) when the 15-key buffer is full.
bool pushKey(std::uint16_t keyWord);
// INT 09h on Ctrl-Break: empty the buffer, flag the break at 0040:0071, call INT 1Bh, store 0000h.
void pressCtrlBreak();

bool keyBufferEmpty();
bool keyBufferFull();            // 15 keys: the next pushKey would beep
std::uint16_t peekBufferedKey(); // the key at the head; the buffer must not be empty
std::uint16_t popBufferedKey();
void clearKeyBuffer();
int bufferedKeyCount();

} // namespace bios
