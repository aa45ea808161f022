// The window front end: the PC's monitor and keyboard in a window, through SDL2's video and events.
// Where the picture goes follows the sharp-scaling rule (host/core/sharp_scale.h); what a key means is
// said here, in the key map's terms (host/core/key_map.h).
#pragma once

#include <SDL.h>
#include <cstdint>

#include "host/core/front_end.h"
#include "host/core/key_map.h"

namespace host {

// A window titled `title`, or why none can be had (no display, the X server not answering).
OpenedFrontEnd openWindow(const char* title);

namespace window {

// What a key press (SDL_KEYDOWN) does. Characters come as SDL_TEXTINPUT and are not handled here.
KeyAction actionForKey(SDL_Keycode key, std::uint16_t modifiers);

} // namespace window

} // namespace host
