// The window front end's pure parts: where the picture goes in the window, and what a key means.
// openWindow (front_end.h) puts them together with SDL2's window, renderer and events.
#pragma once

#include <SDL.h>
#include <cstdint>

namespace host::window {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(Rect, Rect) = default;
};

// Where the picture goes in a drawable area, shown as a 4:3 monitor shows it: the largest 4:3
// rectangle that fits, centred (black beside it or above and below). Whatever the raster, it fills
// the area one way; the raster is blown up by whole numbers first (prescaleFor) and then brought to
// the rectangle smoothly, which keeps the dots sharp and every dot of a 9-dot character cell the same
// width.
Rect pictureRect(int drawableWidth, int drawableHeight);

// The whole-number blow-up of the raster before the smooth step to `target`: in each direction the
// largest that fits in it, at least 1.
struct Prescale {
    int x = 1, y = 1;
    friend bool operator==(Prescale, Prescale) = default;
};
Prescale prescaleFor(Rect target, int rasterWidth, int rasterHeight);

// What a key press (SDL_KEYDOWN) does. Characters come as SDL_TEXTINPUT and are not handled here.
struct KeyAction {
    enum class Kind { none, pushKey, ctrlBreak, toggleFullScreen };
    Kind kind = Kind::none;
    std::uint16_t keyWord = 0;
    friend bool operator==(KeyAction, KeyAction) = default;
};
KeyAction actionForKey(SDL_Keycode key, std::uint16_t modifiers);

} // namespace host::window
