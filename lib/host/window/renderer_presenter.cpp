// The window's picture through an SDL renderer: a streaming texture of the drawable's size that takes
// the rows that changed and is copied 1:1, with nothing left for the renderer to scale.
#include "host/window/presenter.h"

namespace host::window {

namespace {

class RendererPresenter final : public Presenter {
  public:
    explicit RendererPresenter(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~RendererPresenter() override {
        if (texture_) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    VideoSize size() override {
        VideoSize size;
        SDL_GetRendererOutputSize(renderer_, &size.width, &size.height);
        return size;
    }

    void show(const std::uint32_t* canvas, VideoSize size, SDL_Rect changed) override {
        if (!texture_ || size != textureSize_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         size.width, size.height);
            textureSize_ = size;
            if (!texture_) return;
            SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
            changed = {0, 0, size.width, size.height};
        }
        if (changed.w > 0 && changed.h > 0)
            SDL_UpdateTexture(texture_, &changed, canvas + std::ptrdiff_t(changed.y) * size.width + changed.x,
                              size.width * 4);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    void deviceReset() override { texture_ = nullptr; }

  private:
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    VideoSize textureSize_;
};

} // namespace

OpenedPresenter rendererPresenter(SDL_Window* window) {
    // No waiting for the monitor's vertical sync: the emulated clock paces the frames.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return Failure{SDL_GetError()};
    return std::unique_ptr<Presenter>(std::make_unique<RendererPresenter>(renderer));
}

} // namespace host::window
