// The window as the PC's monitor and keyboard, through SDL2 (video and events; sound is not ours).
//
// At a vertical retrace whose picture differs from the one shown, the rows of the VGA's picture that
// changed are scaled sharp in our own code (window/picture_scaler.h) onto the 4:3 rectangle that fills
// the window (see pictureRect), in a canvas of the window's size in pixels, and the rows of the canvas
// they reach are handed to the presenter (window/presenter.h), which only copies them: the scaling,
// which a GPU does in no time but a software rasteriser at great cost, is not left to SDL's renderer.
// Nothing waits for the monitor's vertical sync: the emulated clock paces the frames, and a picture
// that stands still is not drawn again.
#include "host/window/window.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bios/cp437.h"
#include "bios/keyboard.h"
#include "host/core/front_end.h"
#include "host/core/key_map.h"
#include "host/core/sharp_scale.h"
#include "host/window/changed_rows.h"
#include "host/window/picture_scaler.h"
#include "host/window/presenter.h"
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
        window::OpenedPresenter presenter = presenterFor(window_);
        if (!presenter) {
            close();
            return presenter.failure();
        }
        presenter_ = std::move(*presenter);
        SDL_StartTextInput();
        draw({}, true); // black until the first picture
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
        draw(changed, false);
    }

    void pollInput(KeyQueue& keys) override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event, keys);
        // Closed, the window stands for a person holding Ctrl-Break until the program gives in.
        if (closed_ && bios::keyBufferEmpty()) keys.pressCtrlBreak();
    }

    bool holdLastScreen() override {
        if (closed_) return false;
        showLastPicture();
        const std::string title =
            std::string(SDL_GetWindowTitle(window_)) + " (ended: press a key or close the window)";
        SDL_SetWindowTitle(window_, title.c_str());
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT); // keys meant for the program do not dismiss it
        return true;
    }

    bool dismissedBy(Clock::time_point until) override {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            SDL_Event event;
            if (left.count() <= 0 || !SDL_WaitEventTimeout(&event, int(left.count()))) return false;
            switch (event.type) {
            case SDL_QUIT: closed_ = true; return true;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = event.key.keysym.sym;
                if (window::actionForKey(key, event.key.keysym.mod).kind ==
                    KeyAction::Kind::toggleFullScreen) {
                    if (!event.key.repeat) toggleFullScreen();
                    break;
                }
                // Shift, Ctrl and Alt alone are on the way to another key.
                const bool modifier = key == SDLK_LSHIFT || key == SDLK_RSHIFT || key == SDLK_LCTRL ||
                                      key == SDLK_RCTRL || key == SDLK_LALT || key == SDLK_RALT ||
                                      key == SDLK_LGUI || key == SDLK_RGUI || key == SDLK_MODE;
                if (!modifier) return true;
                break;
            }
            case SDL_WINDOWEVENT:
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET: {
                KeyQueue nobody; // nothing typed now reaches the PC
                handle(event, nobody);
                break;
            }
            default: break;
            }
        }
    }

    bool finish() override {
        if (!closed_) showLastPicture();
        close();
        return false; // the driver prints the last text screen
    }

  private:
    // The picture as the program left it.
    void showLastPicture() {
        if (!closed_) {
            const pc::Vga& vga = pc::vga();
            pc::renderFrame(vga, pc::memoryBase(), vga.frameNumber(pc::now()), frame_);
            draw({0, frame_.height}, false);
        }
    }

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

    // On X11 the window's own surface, an image in memory shared with the X server, unless
    // SDL_RENDER_DRIVER names a renderer; elsewhere (Wayland, the console) a renderer, whose texture has
    // the drawable's full resolution where the surface would be stretched to a high-DPI screen.
    static window::OpenedPresenter presenterFor(SDL_Window* window) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || SDL_strcmp(driver, "x11") != 0) return window::rendererPresenter(window);
        // Otherwise SDL would put the surface (SDL's software renderer's too) in a texture of a
        // renderer of its own, at the cost avoided here: on a software rasteriser a draw of the whole
        // window every frame.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const char* renderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        return renderer && *renderer ? window::rendererPresenter(window) : window::surfacePresenter(window);
    }

    Failure fail() {
        Failure failure{SDL_GetError()};
        close();
        return failure;
    }

    void close() {
        presenter_.reset();
        if (window_) SDL_DestroyWindow(window_);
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
                draw({}, true); // between retraces: the picture already made, at the window's size
            break;
        case SDL_RENDER_TARGETS_RESET: draw({}, true); break;
        case SDL_RENDER_DEVICE_RESET:
            if (presenter_) presenter_->deviceReset();
            draw({}, true);
            break;
        default: break;
        }
    }

    void toggleFullScreen() {
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        draw({}, true);
    }

    // Shows the picture with its raster rows `rows` scaled anew, and with them the rest of the window
    // when `wholeWindow`. All of it is scaled anew when the window's size in pixels is not the canvas's.
    void draw(window::RowSpan rows, bool wholeWindow) {
        if (!presenter_ || closed_) return;
        if (const VideoSize size = presenter_->size(); size != canvasSize_) {
            canvasSize_ = size;
            canvas_.assign(std::size_t(std::max(size.width, 0)) * std::size_t(std::max(size.height, 0)), 0);
            picture_ = pictureRect(size.width, size.height);
            rows = {0, frame_.height};
            wholeWindow = true;
        }
        if (canvas_.empty()) return;
        scaler_.resize({frame_.width, frame_.height}, {picture_.width, picture_.height});
        const window::RowSpan reached = scaler_.areaRows(rows);
        scaler_.scale(frame_.pixels.data(), reached,
                      canvas_.data() + picture_.y * canvasSize_.width + picture_.x, canvasSize_.width);
        SDL_Rect changed{picture_.x, picture_.y + reached.first, picture_.width, reached.size()};
        if (wholeWindow) changed = {0, 0, canvasSize_.width, canvasSize_.height};
        if (changed.h > 0) presenter_->show(canvas_.data(), canvasSize_, changed);
    }

    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<window::Presenter> presenter_;
    std::vector<std::uint32_t> canvas_; // the window's pixels, black around the picture
    VideoSize canvasSize_;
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
