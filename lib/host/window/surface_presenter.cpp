// The window's picture through the window's own surface: on X11 (without SDL's texture in between) an
// image in memory shared with the X server, so that showing a change costs a copy of its rows and a
// request, where a renderer on a software rasteriser would draw the whole window again every frame.
#include "host/window/presenter.h"

namespace host::window {

namespace {

class SurfacePresenter final : public Presenter {
  public:
    explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

    VideoSize size() override {
        const SDL_Surface* surface = SDL_GetWindowSurface(window_);
        return surface ? VideoSize{surface->w, surface->h} : VideoSize{};
    }

    void show(const std::uint32_t* canvas, VideoSize size, SDL_Rect changed) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || surface->w != size.width || surface->h != size.height) return;
        // A surface made anew (the window resized) holds nothing of what was shown.
        if (surface != shown_) changed = {0, 0, size.width, size.height};
        shown_ = surface;
        if (changed.w <= 0 || changed.h <= 0) return;
        auto* into = static_cast<std::uint8_t*>(surface->pixels) +
                     std::ptrdiff_t(changed.y) * surface->pitch +
                     std::ptrdiff_t(changed.x) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(changed.w, changed.h, SDL_PIXELFORMAT_RGB888,
                          canvas + std::ptrdiff_t(changed.y) * size.width + changed.x, size.width * 4,
                          surface->format->format, into, surface->pitch);
        SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }

  private:
    SDL_Window* window_;
    const SDL_Surface* shown_ = nullptr;
};

} // namespace

OpenedPresenter surfacePresenter(SDL_Window* window) {
    if (!SDL_GetWindowSurface(window)) return Failure{SDL_GetError()};
    return std::unique_ptr<Presenter>(std::make_unique<SurfacePresenter>(window));
}

} // namespace host::window
