// The canvas and keys of the page. The program runs on the page's own thread and blocks as a DOS
// program does; whenever the PC waits for the host's clock (every retrace in realtime) it gives way
// to the page with emscripten_sleep (the program's stack unwound and rewound by Asyncify), which is
// when the page draws what was shown and hands over what was pressed. In fast mode it gives way every
// frame of the host's display instead, so that the page still draws and listens.
#include "host/web/page_front_end.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <vector>

#include "host/core/key_map.h"
#include "host/core/sharp_scale.h"
#include "host/web/page.h"
#include "host/web/page_keys.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"

namespace host::page {

namespace {

using Clock = std::chrono::steady_clock;

// How often a fast run gives way to the page: a display's frame.
constexpr auto fastRunTurn = std::chrono::milliseconds(16);
// How often a page out of sight is looked at again.
constexpr unsigned setAsideLookMilliseconds = 100;

class PageFrontEnd final : public FrontEnd {
  public:
    // A picture that stands still costs a comparison of the VGA's inputs a retrace, not a frame.
    void present() override {
        if (pc::speed() == pc::Speed::fast) {
            const auto now = Clock::now();
            if (now - lastTurn_ < fastRunTurn) return;
            lastTurn_ = now;
            show();
            emscripten_sleep(0);
            return;
        }
        show();
    }

    void pollInput(KeyQueue& keys) override {
        char name[64];
        for (int modifiers; (modifiers = vyo_page_next_key(name, sizeof name)) >= 0;) {
            const KeyAction action = actionForKey(name, unsigned(modifiers));
            if (action.kind == KeyAction::Kind::toggleFullScreen)
                vyo_page_toggle_full_screen();
            else
                deliver(action, keys);
        }
    }

    bool setAside() override { return vyo_page_hidden() != 0; }

    void waitWhileSetAside() override {
        while (vyo_page_hidden()) emscripten_sleep(setAsideLookMilliseconds);
    }

    void waitUntil(Clock::time_point due) override {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        emscripten_sleep(unsigned(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        lastTurn_ = Clock::now();
    }

    // The canvas keeps the last picture, as the monitor kept DOS's screen.
    bool finish() override {
        show(true);
        return true;
    }

  private:
    void show(bool always = false) {
        const pc::Vga& vga = pc::vga();
        const std::int64_t frameNumber = vga.frameNumber(pc::now());
        if (!inputs_.update(vga, pc::memoryBase(), frameNumber) && !always) return;
        pc::renderFrame(vga, pc::memoryBase(), frameNumber, frame_);
        rgba_.resize(frame_.pixels.size() * 4);
        for (std::size_t i = 0; i < frame_.pixels.size(); ++i) {
            const std::uint32_t pixel = frame_.pixels[i];
            rgba_[4 * i] = std::uint8_t(pixel >> 16);
            rgba_[4 * i + 1] = std::uint8_t(pixel >> 8);
            rgba_[4 * i + 2] = std::uint8_t(pixel);
            rgba_[4 * i + 3] = 0xFF;
        }
        vyo_page_show(rgba_.data(), frame_.width, frame_.height);
    }

    pc::FrameInputs inputs_;
    pc::Frame frame_;
    std::vector<std::uint8_t> rgba_;
    Clock::time_point lastTurn_ = Clock::now();
};

} // namespace

OpenedFrontEnd openFrontEnd(const char*) {
    if (!vyo_page_here()) return Failure{"no page to show it on"};
    return std::unique_ptr<FrontEnd>(std::make_unique<PageFrontEnd>());
}

} // namespace host::page

extern "C" EMSCRIPTEN_KEEPALIVE void vyo_sharp_layout(int drawableWidth, int drawableHeight, int rasterWidth,
                                                      int rasterHeight, int* out) {
    const host::Rect rect = host::pictureRect(drawableWidth, drawableHeight);
    const host::VideoSize factors =
        host::wholeScaleFactors({rasterWidth, rasterHeight}, {rect.width, rect.height});
    const int layout[] = {rect.x, rect.y, rect.width, rect.height, factors.width, factors.height};
    std::copy(std::begin(layout), std::end(layout), out);
}
