// The window front end's pure parts: where the 4:3 picture goes, the whole-number blow-up before
// scaling, and the keys it acts on itself.
#include "host/core/sharp_scale.h"
#include "host/window/window.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bios/keyboard.h"

namespace {

using host::KeyAction;
using host::Rect;
using Prescale = host::VideoSize;

TEST(PictureRect, LargestFourThirdsRectangleCentred) {
    struct Case {
        int width, height;
        Rect expected;
    };
    const Case cases[] = {
        {1067, 800, {0, 0, 1067, 800}},     // the window as it opens: an exact fit
        {1200, 500, {266, 0, 667, 500}},    // wide: the height filled, black beside
        {1280, 1024, {0, 32, 1280, 960}},   // tall: the width filled, black above and below
        {1920, 1080, {240, 0, 1440, 1080}}, // full HD
        {3840, 2160, {480, 0, 2880, 2160}}, // 4K
        {640, 480, {0, 0, 640, 480}},       // exactly 4:3
        {321, 241, {0, 0, 320, 240}},       // odd sizes: within a pixel of 4:3, inside the area
        {1, 1, {}},                         // smaller than a 4:3 pixel pair: nothing to draw in
        {0, 600, {}},                       // a window that has no area yet
        {800, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::pictureRect(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(PictureRect, AlwaysInsideCentredFourThirdsAndFilling) {
    for (int w = 200; w <= 4000; w += 37) {
        for (int h = 150; h <= 2400; h += 29) {
            Rect r = host::pictureRect(w, h);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, w);
            ASSERT_LE(r.y + r.height, h);
            ASSERT_LE(std::abs(r.width * 3 - r.height * 4), 3) << w << "x" << h; // within a pixel
            ASSERT_LE(std::abs((w - r.width) - 2 * r.x), 1);
            ASSERT_LE(std::abs((h - r.height) - 2 * r.y), 1);
            // The height fills the area, or the width does (within the pixel that rounding to 4:3 costs).
            ASSERT_TRUE(r.height == h || r.width >= w - 1) << w << "x" << h;
        }
    }
}

TEST(Prescale, LargestWholeBlowUpThatFitsTheTarget) {
    struct Case {
        Rect target;
        int rasterWidth, rasterHeight;
        Prescale expected;
    };
    const Case cases[] = {
        {{0, 0, 1067, 800}, 720, 400, {1, 2}},  // text as the window opens: lines doubled, dots smoothed
        {{266, 0, 667, 500}, 720, 400, {1, 1}}, // smaller than the raster across: never below 1
        {{0, 0, 1440, 1080}, 720, 400, {2, 2}},
        {{0, 0, 2880, 2160}, 720, 400, {4, 5}},
        {{0, 0, 1067, 800}, 320, 200, {3, 4}}, // mode 13h
        {{240, 0, 1440, 1080}, 320, 200, {4, 5}},
        {{0, 0, 1280, 960}, 320, 200, {4, 4}}, // an exact fit: whole numbers only
        {{0, 0, 200, 150}, 320, 200, {1, 1}},
        {{0, 0, 1067, 800}, 0, 400, {1, 1}}, // no raster yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::wholeScaleFactors({c.rasterWidth, c.rasterHeight}, {c.target.width, c.target.height}),
                  c.expected)
            << c.target.width << "x" << c.target.height << " for " << c.rasterWidth << "x" << c.rasterHeight;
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
