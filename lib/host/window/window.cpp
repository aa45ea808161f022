// The window as the PC's monitor and keyboard, through SDL2 (video and events; sound is not ours).
//
// At a vertical retrace whose picture differs from the one shown, the rows of the VGA's picture that
// changed are scaled sharp in our own code (window/picture_scaler.h) onto the 4:3 rectangle that fills
// the window (see pictureRect) in a canvas of the window's drawable size, those rows are uploaded to a
// streaming texture of that size, and the renderer copies it 1:1: a software renderer's scaling costs
// far more than ours. The renderer does not wait for the monitor's vertical sync: the emulated clock
// paces the frames, and a picture that stands still is not drawn again.
#include "host/window/window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bios/cp437.h"
#include "bios/keyboard.h"
#include "host/core/front_end.h"
#include "host/core/key_map.h"
#include "host/core/sharp_scale.h"
#include "host/window/changed_rows.h"
#include "host/window/picture_scaler.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"

namespace host {

namespace window {

KeyAction actionForKey(SDL_Keycode key, std::uint16_t modifiers) {
    using Kind = KeyAction::Kind;
    const bool ctrl = modifiers & KMOD_CTRL, alt = modifiers & KMOD_ALT, shift = modifiers & KMOD_SHIFT;
    const bool numLock = modifiers & KMOD_NUM;
    auto push = pushKey;
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return alt ? KeyAction{Kind::toggleFullScreen, 0} : push(bios::key::enter);
    case SDLK_ESCAPE: return push(bios::key::escape);
    case SDLK_BACKSPACE: return push(bios::key::backspace);
    case SDLK_TAB: return push(shift ? bios::key::shiftTab : bios::key::tab);
    case SDLK_UP: return push(bios::key::up);
    case SDLK_DOWN: return push(bios::key::down);
    case SDLK_LEFT: return push(bios::key::left);
    case SDLK_RIGHT: return push(bios::key::right);
    case SDLK_HOME: return push(bios::key::home);
    case SDLK_END: return push(bios::key::end);
    case SDLK_PAGEUP: return push(bios::key::pageUp);
    case SDLK_PAGEDOWN: return push(bios::key::pageDown);
    case SDLK_INSERT: return push(bios::key::insert);
    case SDLK_DELETE: return push(bios::key::del);
    case SDLK_PAUSE:
    case SDLK_SCROLLLOCK: return ctrl ? KeyAction{Kind::ctrlBreak, 0} : KeyAction{};
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return push(bios::key::function(int(key - SDLK_F1) + 1));
    if (!numLock) { // the keypad's second labels
        switch (key) {
        case SDLK_KP_8: return push(bios::key::up);
        case SDLK_KP_2: return push(bios::key::down);
        case SDLK_KP_4: return push(bios::key::left);
        case SDLK_KP_6: return push(bios::key::right);
        case SDLK_KP_7: return push(bios::key::home);
        case SDLK_KP_1: return push(bios::key::end);
        case SDLK_KP_9: return push(bios::key::pageUp);
        case SDLK_KP_3: return push(bios::key::pageDown);
        case SDLK_KP_0: return push(bios::key::insert);
        case SDLK_KP_PERIOD: return push(bios::key::del);
        default: break;
        }
    }
    // Ctrl + letter types a control code, which SDL's text input leaves out. With Alt as well it is
    // more likely AltGr composing a character, which text input delivers.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) return controlKey(char('a' + (key - SDLK_a)));
    return KeyAction{};
}

} // namespace window

namespace {

using Clock = std::chrono::steady_clock;

// When the PC runs faster than the wall clock, frames closer together than this are not presented:
// no monitor shows them. At the PC's own 70 Hz every retrace is.
constexpr auto minimumPresentInterval = std::chrono::milliseconds(4);

class Window final : public FrontEnd {
  public:
    ~Window() override { close(); }

    Status open(const char* title) {
        if (Status video = startVideo(); !video) return video;
        videoStarted_ = true;
        // The first picture is 720 x 400 text: twice its lines, if the screen has room.
        int height = 400, width = 533;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h * 9 / 10 >= 800 &&
            usable.w * 9 / 10 >= 1067) {
            height = 800;
            width = 1067;
        }
        window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return fail();
        SDL_SetWindowMinimumSize(window_, 320, 240);
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return fail();
        SDL_StartTextInput();
        clearWindow();
        return {};
    }

    // Only a picture that differs from the one shown is made and shown: a screen that stands still
    // (a menu waiting for a key) costs a comparison of the VGA's inputs a retrace, not a frame.
    void present() override {
        if (closed_) return;
        const auto now = Clock::now();
        if (now - lastPresent_ < minimumPresentInterval) return;
        const pc::Vga& vga = pc::vga();
        const std::int64_t frameNumber = vga.frameNumber(pc::now());
        if (!inputs_.update(vga, pc::memoryBase(), frameNumber)) return;
        pc::renderFrame(vga, pc::memoryBase(), frameNumber, next_);
        // Empty for a change that does not show (a blink phase with nothing blinking, a write of the
        // same value).
        const window::RowSpan changed = window::changedRows(frame_, next_);
        if (changed.empty()) return;
        std::swap(next_, frame_);
        lastPresent_ = now;
        draw(changed);
    }

    void pollInput(KeyQueue& keys) override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event, keys);
        // Closed, the window stands for a person holding Ctrl-Break until the program gives in.
        if (closed_ && bios::keyBufferEmpty()) keys.pressCtrlBreak();
    }

    bool finish() override {
        if (!closed_) {
            const pc::Vga& vga = pc::vga();
            pc::renderFrame(vga, pc::memoryBase(), vga.frameNumber(pc::now()), frame_);
            draw({0, frame_.height});
        }
        close();
        return false; // the driver prints the last text screen
    }

  private:
    // SDL falls back on drivers that draw into memory when no display answers; a person would see
    // nothing, so those count as no display unless SDL_VIDEODRIVER asks for one by name. Why there is no
    // window is said for the displays a person would expect one on: X (DISPLAY), and Wayland when its
    // session says where the compositor is.
    static Status startVideo() {
        const char* requested = SDL_getenv("SDL_VIDEODRIVER");
        if (requested && *requested) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
            return Failure{SDL_GetError()};
        }
        auto variable = [](const char* name) -> std::string {
            const char* value = SDL_getenv(name);
            return value ? value : "";
        };
        const std::string display = variable("DISPLAY"), waylandDisplay = variable("WAYLAND_DISPLAY");
        const bool waylandReachable = !variable("XDG_RUNTIME_DIR").empty() || waylandDisplay.starts_with('/');
        std::string reasons;
        auto because = [&](const std::string& why) { reasons += (reasons.empty() ? "" : "; ") + why; };
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const std::string name = SDL_GetVideoDriver(i);
            if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
            if (name == "x11" && display.empty()) {
                because("DISPLAY is not set");
                continue;
            }
            // libwayland would only complain on stderr about the missing directory.
            if (name == "wayland" && !waylandReachable) continue;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
            const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
            if (started) return {};
            if (name == "x11")
                because("the X server at DISPLAY=" + display + " does not answer");
            else if (name == "wayland" && !waylandDisplay.empty())
                because("the Wayland compositor at WAYLAND_DISPLAY=" + waylandDisplay + " does not answer");
        }
        return Failure{reasons.empty() ? std::string("no display to open it on") : reasons};
    }

    Failure fail() {
        Failure failure{SDL_GetError()};
        close();
        return failure;
    }

    void close() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        if (videoStarted_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            videoStarted_ = false;
            // Sound may have SDL running still; only the last one out shuts it down.
            if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        }
    }

    void handle(const SDL_Event& event, KeyQueue& keys) {
        switch (event.type) {
        case SDL_QUIT:
            if (!closed_) {
                closed_ = true;
                SDL_HideWindow(window_);
                keys.pressCtrlBreak();
            }
            break;
        case SDL_KEYDOWN: {
            const KeyAction action = window::actionForKey(event.key.keysym.sym, event.key.keysym.mod);
            if (action.kind == KeyAction::Kind::toggleFullScreen) {
                if (!event.key.repeat) toggleFullScreen();
            } else {
                deliver(action, keys);
            }
            break;
        }
        case SDL_TEXTINPUT: {
            const std::string text = event.text.text;
            std::size_t pos = 0;
            while (pos < text.size()) {
                auto c = bios::decodeUtf8(text, pos);
                if (!c) break;
                if (*c < 0x20) continue; // control keys come as key presses
                if (std::uint16_t word = keyForText(*c)) keys.push(word);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                draw({}); // between retraces: the picture already made, at the window's new size
            break;
        case SDL_RENDER_TARGETS_RESET: draw({}); break;
        case SDL_RENDER_DEVICE_RESET: // the texture went with the device
            texture_ = nullptr;
            draw({});
            break;
        default: break;
        }
    }

    void toggleFullScreen() {
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        draw({});
    }

    void clearWindow() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
    }

    // Shows the picture with its raster rows `rows` scaled anew. Everything is scaled and uploaded again
    // when the window's drawable size is not the canvas's (or the texture is gone).
    void draw(window::RowSpan rows) {
        if (!renderer_ || closed_ || frame_.width <= 0 || frame_.height <= 0) return;
        int drawableWidth = 0, drawableHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &drawableWidth, &drawableHeight);
        const bool anew = !texture_ || drawableWidth != canvasWidth_ || drawableHeight != canvasHeight_;
        if (anew) {
            if (!makeCanvas(drawableWidth, drawableHeight)) return;
            rows = {0, frame_.height};
        }
        scaler_.resize({frame_.width, frame_.height}, {picture_.width, picture_.height});
        const window::RowSpan reached = scaler_.areaRows(rows);
        scaler_.scale(frame_.pixels.data(), reached, canvasAt(picture_.x, picture_.y), canvasWidth_);
        SDL_Rect band{picture_.x, picture_.y + reached.first, picture_.width, reached.size()};
        if (anew) band = {0, 0, canvasWidth_, canvasHeight_}; // the black around it too
        const std::uint32_t* bandPixels = canvasAt(band.x, band.y);
        if (band.h > 0) SDL_UpdateTexture(texture_, &band, bandPixels, canvasWidth_ * 4);
        // The texture covers the drawable, black around the picture: nothing to clear.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    // A black canvas and a texture of the drawable's size, and where the picture goes in them.
    bool makeCanvas(int width, int height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        canvasWidth_ = canvasHeight_ = 0;
        if (width <= 0 || height <= 0) return false;
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) return false;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        canvas_.assign(std::size_t(width) * std::size_t(height), 0);
        canvasWidth_ = width;
        canvasHeight_ = height;
        picture_ = pictureRect(width, height);
        return true;
    }

    std::uint32_t* canvasAt(int x, int y) { return canvas_.data() + std::ptrdiff_t(y) * canvasWidth_ + x; }

    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr; // the canvas as the renderer has it
    std::vector<std::uint32_t> canvas_;
    int canvasWidth_ = 0, canvasHeight_ = 0;
    Rect picture_;                 // where the picture goes in the canvas
    window::PictureScaler scaler_; // from the raster to picture_
    pc::FrameInputs inputs_;       // of the picture last made
    pc::Frame frame_;              // the picture shown
    pc::Frame next_;               // the one made to compare with it
    Clock::time_point lastPresent_{};
    bool closed_ = false;
};

} // namespace

OpenedFrontEnd openWindow(const char* title) {
    auto window = std::make_unique<Window>();
    if (Status opened = window->open(title); !opened) return opened.failure();
    return std::unique_ptr<FrontEnd>(std::move(window));
}

} // namespace host
