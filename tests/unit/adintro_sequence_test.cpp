// The intro's sequence: the grid, the zoom's walk and the lines over a whole cycle, the pacing of one
// rendered frame per refresh with the frame each pass shows, the key that ends the loop, and the ending.
#include <algorithm>
#include <vector>

#include "ad_lines.h"
#include "bios/data_area.h"
#include "bios/keyboard.h"
#include "font_image.h"
#include "intro.h"
#include "pc/devices/devices.h"
#include "pc/machine.h"
#include "pc_fixture.h"
#include "runtime/runtime.h"
#include "text_stamp.h"
#include "texture.h"

namespace {

constexpr int framesPerLine = 52;
constexpr double refreshHz = 70.086;

// What the frame k (from 0, the loop's first) shows: its line and its zoom.
int lineOfFrame(int k) {
    return k / framesPerLine % adintro::adLineCount + 1;
}
int zoomOfFrame(int k) {
    const int j = k % framesPerLine;
    return j <= 26 ? 10 * j : 10 * (framesPerLine - j);
}

TEST(IntroGrid, LinesTenApartWithRampsAndCrossingsFromTheSecondPass) {
    alignas(64) static adintro::Texture texture;
    std::fill(std::begin(texture), std::end(texture), std::uint8_t(0));
    adintro::texture = &texture;
    adintro::drawGrid();
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) {
            const bool vertical = c % 10 == 0 && c <= 250, horizontal = r % 10 == 0 && r <= 250;
            const int expected = horizontal ? 0xC0 + (c + r / 10) % 16
                                 : vertical ? 0xC0 + (c / 10 + r) % 16
                                            : 0;
            ASSERT_EQ(texture[r * 256 + c], expected) << "column " << c << ", row " << r;
        }
    // Crossings take the horizontal line's colour; the lines beside the wrap-around are 6 texels apart.
    EXPECT_EQ(texture[20 * 256 + 30], 0xC0 + (30 + 2) % 16);
    EXPECT_NE(texture[5 * 256 + 250], 0);
    for (int c = 251; c < 256; ++c) EXPECT_EQ(texture[5 * 256 + c], 0);
    EXPECT_NE(texture[5 * 256 + 0], 0);
    adintro::texture = nullptr;
}

TEST(IntroLoop, ZoomAndLinesOverAWholeCycle) {
    adintro::lineIndex = 1;
    adintro::zoom = 0;
    adintro::zoomStep = 10;
    for (int k = 0; k < framesPerLine * adintro::adLineCount; ++k) {
        ASSERT_EQ(adintro::lineIndex, lineOfFrame(k)) << "frame " << k;
        ASSERT_EQ(adintro::zoom, zoomOfFrame(k)) << "frame " << k;
        adintro::advanceZoom();
    }
    // After line 11, line 1 again from zoom 0, going up.
    EXPECT_EQ(adintro::lineIndex, 1);
    EXPECT_EQ(adintro::zoom, 0);
    EXPECT_EQ(adintro::zoomStep, 10);
}

// Watches the intro as it runs: each pass of the loop ends with its key poll, where the frame just
// rendered is on the screen.
struct Pass {
    std::int64_t frame; // the VGA's frame count at the poll
    pc::Ticks at;
    bool showsItsFrame;
};

constexpr std::uint8_t timerInService = 0x01; // IRQ 0's bit in the controller's in-service register

class IntroWatcher : public pc::Host {
  public:
    std::vector<Pass> passes;
    int keyAtPoll = -1;     // a key pressed at the poll of this pass (from 1)
    int keyInsidePass = -1; // a key pressed at the retrace inside this pass, after its stamp
    bool checkFrames = true;
    std::vector<std::int64_t> retracesInTimerHandler; // frames whose retrace began inside the handler

    void keyboardIdle() override {
        const int k = int(passes.size());
        passes.push_back({pc::vga().frameNumber(pc::now()), pc::now(), !checkFrames || showsFrame(k)});
        if (int(passes.size()) == keyAtPoll) bios::pushKey(bios::key::forCharacter('x'));
    }
    void retraceStarted() override {
        if (pc::pic().inServiceBits() & timerInService)
            retracesInTimerHandler.push_back(pc::vga().frameNumber(pc::now()));
        if (keyInsidePass > 0 && int(passes.size()) == keyInsidePass - 1 && adintro::texture &&
            pc::vga().kind == pc::Vga::Kind::graphics256 && adintro::lineIndex != 0 && bios::keyBufferEmpty())
            bios::pushKey(bios::key::forCharacter('x'));
    }

    // The screen holds frame k: the texture as it was at the render (the line stamped again over the
    // erased one) shown at that frame's zoom, pixel by pixel by the renderer's step formula.
    static bool showsFrame(int k) {
        alignas(64) static adintro::Texture rendered;
        std::copy(std::begin(*adintro::texture), std::end(*adintro::texture), std::begin(rendered));
        adintro::stampText(rendered, adintro::textColumn, adintro::textRow,
                           adintro::adLines[lineOfFrame(k) - 1], adintro::StampMode::draw);
        const int zoom = zoomOfFrame(k);
        const std::uint8_t* screen = pc::farPtr(pc::graphicsSegment, 0);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const int column = ((32000 + (x - 159) * zoom) & 0xFFFF) >> 8;
                const int row = ((32000 + (y - 100) * zoom) & 0xFFFF) >> 8;
                if (screen[y * 320 + x] != rendered[row * 256 + column]) return false;
            }
        return true;
    }
};

class IntroRun : public PcTest {
  protected:
    IntroWatcher watcher;
    static inline std::vector<std::uint8_t> dacAtEnd;
    static inline std::vector<std::uint8_t> textureAtEnd;

    void SetUp() override {
        PcTest::SetUp();
        pc::attachHost(&watcher);
    }
    // The loop alone, from the start-up to the key, then what it left.
    static void loopOnly() {
        adintro::startUp();
        adintro::runAdvertisements();
        textureAtEnd.assign(std::begin(*adintro::texture), std::end(*adintro::texture));
        runtime::halt(0);
    }
};

// With the tune playing in the timer interrupt: a frame at every refresh, but for the few whose retrace
// pulse the player's handler covered (the poll cannot see it), which wait for the next refresh.
TEST_F(IntroRun, OneFramePerRefreshEachShowingItsLineAndZoom) {
    const int passes = framesPerLine * adintro::adLineCount + 30; // a whole cycle and into line 1 again
    watcher.keyAtPoll = passes;
    EXPECT_EQ(runtime::runProgram(loopOnly), 0);
    ASSERT_EQ(int(watcher.passes.size()), passes);
    int lost = 0;
    for (int k = 0; k < passes; ++k) {
        EXPECT_TRUE(watcher.passes[k].showsItsFrame) << "pass " << k;
        if (k == 0) continue;
        const std::int64_t refreshes = watcher.passes[k].frame - watcher.passes[k - 1].frame;
        ASSERT_GE(refreshes, 1) << "pass " << k;
        ASSERT_LE(refreshes, 2) << "pass " << k;
        if (refreshes == 2) {
            ++lost;
            // A retrace this pass waited through began while the player's handler ran.
            const auto& hidden = watcher.retracesInTimerHandler;
            EXPECT_TRUE(std::any_of(hidden.begin(), hidden.end(),
                                    [&](std::int64_t frame) {
                                        return frame >= watcher.passes[k - 1].frame &&
                                               frame <= watcher.passes[k].frame;
                                    }))
                << "pass " << k;
        }
    }
    EXPECT_LE(lost, adintro::adLineCount) << "more than one frame lost a line";
    // A line takes 52 rendered frames: 0.742 s and the eleven lines 8.16 s, and a refresh more for each
    // frame lost on the way.
    const auto seconds = [&](int from, int to) {
        return pc::secondsFromTicks(watcher.passes[to].at - watcher.passes[from].at);
    };
    const auto refreshes = [&](int from, int to) {
        return watcher.passes[to].frame - watcher.passes[from].frame;
    };
    EXPECT_GE(refreshes(0, framesPerLine), framesPerLine);
    EXPECT_NEAR(seconds(0, framesPerLine), double(refreshes(0, framesPerLine)) / refreshHz, 1e-4);
    EXPECT_NEAR(seconds(0, framesPerLine * 11), double(refreshes(0, framesPerLine * 11)) / refreshHz, 1e-3);
    EXPECT_NEAR(seconds(0, framesPerLine * 11), 8.161, 11 / refreshHz);
    // The mode-13h palette is the font image's.
    for (int i = 0; i < 256; ++i) {
        const pc::Rgb6 entry = pc::vga().dac[i];
        const std::uint8_t* p = adintro::fontImage + adintro::fontPaletteOffset + i * 3;
        EXPECT_EQ(entry, (pc::Rgb6{p[0], p[1], p[2]})) << i;
    }
}

// A timer handler that runs across a whole vertical retrace pulse hides it from the loop's poll: that
// frame waits for the next retrace, as on the hardware, and the zoom still steps once a rendered frame.
void slowTimerHandler() {
    for (int i = 0; i < 300; ++i) pc::inPort(0x388); // about 300 us of status reads
    pc::outPort(0x20, 0x20);
}

// The slow handler takes the player's place once the start-up has installed it.
void loopWithASlowTimer() {
    adintro::startUp();
    pc::setVector(8, pc::codeAddress(slowTimerHandler));
    pc::disableInterrupts();
    pc::outPort(0x43, 0x36);
    pc::outPort(0x40, 16806 & 0xFF); // 71 Hz: its phase walks through the refresh's
    pc::outPort(0x40, 16806 >> 8);
    pc::enableInterrupts();
    adintro::runAdvertisements();
    runtime::halt(0);
}

TEST_F(IntroRun, AHandlerHidingTheRetracePulseCostsAFrame) {
    const int passes = framesPerLine * adintro::adLineCount;
    watcher.keyAtPoll = passes;
    EXPECT_EQ(runtime::runProgram(loopWithASlowTimer), 0);
    ASSERT_EQ(int(watcher.passes.size()), passes);
    int lost = 0;
    for (int k = 1; k < passes; ++k) {
        const std::int64_t refreshes = watcher.passes[k].frame - watcher.passes[k - 1].frame;
        ASSERT_GE(refreshes, 1) << "pass " << k;
        lost += int(refreshes - 1);
        EXPECT_TRUE(watcher.passes[k].showsItsFrame) << "pass " << k;
    }
    // The handler's phase walks evenly through the refresh; a frame is lost when the handler starts
    // early enough before a pulse to cover it: its length less the pulse's, out of each refresh.
    const double handler = 301 * pc::secondsFromTicks(pc::portAccessTicks), pulse = 2 * 800 / 25.175e6;
    const double expected = (passes - 1) * (handler - pulse) * refreshHz;
    EXPECT_GT(lost, 0);
    EXPECT_NEAR(lost, expected, 3) << "expected about " << expected;
}

TEST_F(IntroRun, AKeyEndsTheLoopOnlyAfterTheFramesRenderAndErase) {
    watcher.keyInsidePass = 6; // pressed at the retrace of the sixth pass, between its stamp and render
    EXPECT_EQ(runtime::runProgram(loopOnly), 0);
    EXPECT_EQ(watcher.passes.size(), 5u); // the sixth pass's poll found the key: no further frame
    EXPECT_TRUE(IntroWatcher::showsFrame(5));
    EXPECT_EQ(adintro::zoom, 60);
    // The line was erased: no glyph colour is left in the texture.
    EXPECT_TRUE(
        std::none_of(textureAtEnd.begin(), textureAtEnd.end(), [](int t) { return t >= 65 && t <= 80; }));
    // The key was only looked at.
    ASSERT_FALSE(bios::keyBufferEmpty());
    EXPECT_EQ(bios::peekBufferedKey() & 0xFF, 'x');
}

TEST_F(IntroRun, EndsInTextModeWithTheEndPictureFadedIn) {
    watcher.keyAtPoll = 3;
    watcher.checkFrames = false;
    const pc::Rgb6 textColour7 = pc::vga().dac[7];
    EXPECT_EQ(runtime::runProgram(adintro::adintroProgram), 0);
    EXPECT_EQ(pc::vga().kind, pc::Vga::Kind::text);
    EXPECT_NE(rowText(1).find("21:00-06:00"), std::string::npos) << rowText(1);
    EXPECT_EQ(pc::vga().dac[7], textColour7); // faded in to the palette found at the start
    EXPECT_FALSE(pc::vga().crtc[0x0A] & 0x20) << "cursor shown";
    EXPECT_EQ(bios::bda::readWord(bios::bda::cursorPositions), 0) << "cursor at the top left";
    ASSERT_FALSE(bios::keyBufferEmpty()) << "the key stays for whatever runs next";
}

} // namespace
