// How the window's picture, made in our own code, reaches the screen: a canvas of the window's size in
// pixels is handed over with the part of it that changed. On X11 the window's own surface takes it
// (the X server's shared memory: a copy of the rows that changed); elsewhere a renderer's texture of
// the drawable's size, copied 1:1.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <memory>

#include "host/core/result.h"
#include "host/core/video_size.h"

namespace host::window {

class Presenter {
  public:
    virtual ~Presenter() = default;
    // The size in pixels of what the window shows (with high DPI more than its size in points).
    virtual VideoSize size() = 0;
    // Shows `canvas`, `size` pixels 0x00RRGGBB row after row, of which only `changed` differs from
    // what was shown before; all of it goes when what was shown before is gone.
    virtual void show(const std::uint32_t* canvas, VideoSize size, SDL_Rect changed) = 0;
    // The renderer's device was reset, and what it held went with it.
    virtual void deviceReset() {}
};

using OpenedPresenter = Result<std::unique_ptr<Presenter>>;

// The window's own surface: on X11 with SDL_HINT_FRAMEBUFFER_ACCELERATION off, the X server's shared
// memory; otherwise SDL puts it in a texture of a renderer of its own.
OpenedPresenter surfacePresenter(SDL_Window* window);
// A renderer (SDL's choice, or software when no other can be had) and a streaming texture.
OpenedPresenter rendererPresenter(SDL_Window* window);

} // namespace host::window
