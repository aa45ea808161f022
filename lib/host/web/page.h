// The browser page as the C++ side reaches it: the calls that page_library.js gives the program (it
// hands them to the page's script, site/vyo_page.js) and the one the page's script calls back.
// Under node there is no page: vyo_page_here() says so and the rest is not called.
#pragma once

#include <cstdint>

extern "C" {

// Whether a page shows this program (false under node).
int vyo_page_here();
// The picture as the VGA shows it now: `width` x `height` pixels, 4 bytes each (red, green, blue, 255).
void vyo_page_show(const std::uint8_t* rgba, int width, int height);
// The next key the person pressed: its name as KeyboardEvent.key gives it (UTF-8, cut to `size` - 1
// bytes and ended by 0) and the modifier bits (page_keys.h) as the result, or -1 when none waits.
int vyo_page_next_key(char* name, int size);
void vyo_page_toggle_full_screen();
// Whether the page is out of sight (a hidden tab, a minimised window).
int vyo_page_hidden();
// Whether the page can play sound at the chip's rate (samples a second); then the card's samples, and a
// pause.
int vyo_page_sound_here(int sampleRate);
void vyo_page_play(const float* samples, int count);
void vyo_page_sound_paused(int paused);
// A file the program has written (its whole contents, complete): offered to the person as a download.
void vyo_page_offer_file(const char* path);
// The program is over, with this exit status.
void vyo_page_ended(int exitStatus);

// For the page's script: where the picture goes on a canvas of `drawableWidth` x `drawableHeight`
// pixels, by the window's sharp-scaling rule: the 4:3 rectangle (x, y, width, height) and the whole
// factors (horizontal, vertical) the raster is blown up by first, in `out[0..5]`.
void vyo_sharp_layout(int drawableWidth, int drawableHeight, int rasterWidth, int rasterHeight, int* out);
}
