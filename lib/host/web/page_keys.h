// What a key pressed on the browser page does on the PC. The page hands over each key as the browser
// names it (KeyboardEvent.key: "Enter", "ArrowUp", "F5", or the character it types) with the modifiers
// held; the meaning of a character or a control key is the one both desktop front ends give it
// (host/core/key_map.h).
#pragma once

#include <string_view>

#include "host/core/key_map.h"

namespace host::page {

// The modifier bits the page sends with a key.
namespace modifier {
inline constexpr unsigned ctrl = 1, shift = 2, alt = 4, meta = 8;
}

KeyAction actionForKey(std::string_view key, unsigned modifiers);

} // namespace host::page
