#include "host/window.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bios/keyboard.h"

namespace {

using host::window::KeyAction;
using host::window::Prescale;
using host::window::Rect;

TEST(PictureRect, TallestWholeMultipleOfTheLinesAtFourThirds) {
    struct Case {
        int width, height, rasterWidth, rasterHeight;
        Rect expected;
    };
    const Case cases[] = {
        {1067, 800, 720, 400, {0, 0, 1067, 800}},      // the window as it opens: an exact fit
        {1280, 1024, 720, 400, {106, 112, 1067, 800}}, // letterboxed and pillarboxed
        {1920, 1080, 720, 400, {426, 140, 1067, 800}}, // 1080 lines hold 2 x 400, not 3
        {1920, 1080, 320, 200, {293, 40, 1333, 1000}}, // 5 x 200
        {3840, 2160, 320, 200, {586, 80, 2667, 2000}}, // 10 x 200
        {640, 480, 320, 200, {53, 40, 533, 400}},
        {2000, 400, 720, 400, {733, 0, 533, 400}}, // wide and low: pillarboxed
        {800, 1000, 320, 200, {0, 200, 800, 600}}, // narrow: the width decides (3 x 200 = 600)
        {500, 300, 720, 400, {50, 0, 400, 300}},   // too small for 400 lines: 4:3 that fits
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::window::pictureRect(c.width, c.height, c.rasterWidth, c.rasterHeight), c.expected)
            << c.width << "x" << c.height << " for " << c.rasterWidth << "x" << c.rasterHeight;
}

TEST(PictureRect, AlwaysInsideCentredAndFourThirds) {
    for (int w = 200; w <= 4000; w += 37) {
        for (int h = 150; h <= 2400; h += 29) {
            for (auto [rw, rh] : {std::pair{720, 400}, std::pair{320, 200}}) {
                Rect r = host::window::pictureRect(w, h, rw, rh);
                ASSERT_GE(r.x, 0);
                ASSERT_GE(r.y, 0);
                ASSERT_LE(r.x + r.width, w);
                ASSERT_LE(r.y + r.height, h);
                ASSERT_LE(std::abs(r.width * 3 - r.height * 4), 3) << w << "x" << h; // within a pixel
                ASSERT_LE(std::abs((w - r.width) - 2 * r.x), 1);
                ASSERT_LE(std::abs((h - r.height) - 2 * r.y), 1);
                if (h >= rh && w * 3 >= rh * 4) {
                    ASSERT_EQ(r.height % rh, 0) << w << "x" << h;
                    // ... and the next multiple would not fit.
                    int next = r.height + rh;
                    ASSERT_TRUE(next > h || next * 4 > w * 3) << w << "x" << h;
                }
            }
        }
    }
}

TEST(Prescale, SmallestWholeBlowUpCoveringTheTarget) {
    EXPECT_EQ(host::window::prescaleFor({0, 0, 1067, 800}, 720, 400), (Prescale{2, 2}));
    EXPECT_EQ(host::window::prescaleFor({0, 0, 533, 400}, 720, 400), (Prescale{1, 1}));
    EXPECT_EQ(host::window::prescaleFor({0, 0, 1333, 1000}, 320, 200), (Prescale{5, 5}));
    EXPECT_EQ(host::window::prescaleFor({0, 0, 2133, 1600}, 720, 400), (Prescale{3, 4}));
}

TEST(ActionForKey, KeysTheTextInputLeavesOut) {
    using Kind = KeyAction::Kind;
    auto push = [](std::uint16_t word) { return KeyAction{Kind::pushKey, word}; };
    const KeyAction ctrlBreak{Kind::ctrlBreak, 0}, nothing{};
    struct Case {
        SDL_Keycode key;
        std::uint16_t modifiers;
        KeyAction expected;
    };
    const Case cases[] = {
        {SDLK_RETURN, KMOD_NONE, push(bios::key::enter)},
        {SDLK_KP_ENTER, KMOD_NUM, push(bios::key::enter)},
        {SDLK_RETURN, KMOD_LALT, KeyAction{Kind::toggleFullScreen, 0}},
        {SDLK_ESCAPE, KMOD_NONE, push(bios::key::escape)},
        {SDLK_BACKSPACE, KMOD_NONE, push(bios::key::backspace)},
        {SDLK_TAB, KMOD_NONE, push(bios::key::tab)},
        {SDLK_TAB, KMOD_LSHIFT, push(0x0F00)},
        {SDLK_UP, KMOD_NONE, push(bios::key::up)},
        {SDLK_DOWN, KMOD_NONE, push(bios::key::down)},
        {SDLK_LEFT, KMOD_NONE, push(bios::key::left)},
        {SDLK_RIGHT, KMOD_NONE, push(bios::key::right)},
        {SDLK_HOME, KMOD_NONE, push(bios::key::home)},
        {SDLK_END, KMOD_NONE, push(bios::key::end)},
        {SDLK_PAGEUP, KMOD_NONE, push(bios::key::pageUp)},
        {SDLK_PAGEDOWN, KMOD_NONE, push(bios::key::pageDown)},
        {SDLK_INSERT, KMOD_NONE, push(bios::key::insert)},
        {SDLK_DELETE, KMOD_NONE, push(bios::key::del)},
        {SDLK_F1, KMOD_NONE, push(0x3B00)},
        {SDLK_F10, KMOD_NONE, push(0x4400)},
        {SDLK_F11, KMOD_NONE, nothing},
        {SDLK_KP_8, KMOD_NONE, push(bios::key::up)},
        {SDLK_KP_8, KMOD_NUM, nothing}, // a digit: text input types it
        {SDLK_c, KMOD_LCTRL, ctrlBreak},
        {SDLK_c, KMOD_NONE, nothing},
        {SDLK_PAUSE, KMOD_RCTRL, ctrlBreak},
        {SDLK_SCROLLLOCK, KMOD_LCTRL, ctrlBreak},
        {SDLK_PAUSE, KMOD_NONE, nothing},
        {SDLK_a, KMOD_LCTRL, push(0x1E01)},
        {SDLK_a, KMOD_LCTRL | KMOD_RALT, nothing}, // AltGr composing: text input's
        {SDLK_a, KMOD_NONE, nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::window::actionForKey(c.key, c.modifiers), c.expected)
            << SDL_GetKeyName(c.key) << " with modifiers " << c.modifiers;
}

} // namespace
