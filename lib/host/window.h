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

// Where a raster of rasterWidth x rasterHeight dots goes in a drawable area, shown as a 4:3 monitor
// shows it: the tallest whole multiple of the raster's lines that fits with its 4:3 width, centred
// (black around it). The width follows the height at 4:3, so columns are not whole multiples: the
// picture is first blown up by whole numbers and then brought to that width smoothly, which keeps
// every dot of a 9-dot character cell the same width. Only a drawable area too small for one line per
// raster line gets the largest 4:3 rectangle that fits.
Rect pictureRect(int drawableWidth, int drawableHeight, int rasterWidth, int rasterHeight);

// The whole-number blow-up of the raster before the smooth step down to `target`: the smallest that
// is at least as large as the target in each direction.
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
