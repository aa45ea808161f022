// radplay's program on the PC: how each way of stopping ends the tune, and that every way leaves the
// chip silent, the player removed and the timer vector as the BIOS had it.
#include <csignal>

#include "host/core/run.h"
#include "music_fixture.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2_port.h"
#include "playback.h"
#include "runtime/runtime.h"

namespace {

constexpr double tickSeconds = 23861 / 1193181.818;

class RadplayPlayback : public MusicTest {
  protected:
    std::vector<std::uint8_t> module;

    void SetUp() override {
        MusicTest::SetUp();
        biosTimer = pc::getVector(8);
        // Speed 2, one held note; pattern 0 stores lines 0 and 3, line 3 breaks to line 0 (a pass of
        // 3 * 2 + 3 = 9 ticks); the order list is 0, 0.
        musictest::ModuleBuilder m;
        m.flags = 0x02;
        m.instruments = {{1, {0x21, 0x21, 0x00, 0x3F, 0xF0, 0xF0, 0x00, 0x00, 0x01, 0, 0}}};
        m.order = {0, 0};
        m.patterns[0] = {{0, {{0, musictest::note(1, 4), 1}}}, {3, {{0, musictest::note(1, 4), 1, 0xD, 0}}}};
        module = m.build();
        radplay::moduleFile = module;
        radplay::stopAfterSeconds.reset();
        radplay::stopAfterLoops.reset();
        radplay::recording = true;
        radplay::showProgress = false;
    }

    // Runs the program and checks what every way out must leave; the emulated seconds it played.
    double play(int expectedExitCode) {
        const pc::Ticks start = pc::now();
        EXPECT_EQ(runtime::runProgram(radplay::playModule), expectedExitCode);
        checkLeftAsFound();
        return pc::secondsFromTicks(pc::now() - start);
    }

    void checkLeftAsFound() {
        EXPECT_EQ(pc::getVector(8), biosTimer) << "the timer vector";
        EXPECT_EQ(music::playerInstalled, 0);
        EXPECT_EQ(music::tunePlaying, 0);
        for (int ch = 0; ch < 9; ++ch)
            EXPECT_EQ(pc::opl2Port().registerValue(std::uint8_t(0xB0 + ch)) & 0x20, 0)
                << "key-on, channel " << ch;
    }

    pc::FarAddress biosTimer; // as the BIOS set it at power-on
};

TEST_F(RadplayPlayback, LoopsEndTheTuneWhenTheRepeatWouldStart) {
    play(0); // recording: once, which is two passes of pattern 0 (positions 0 and 1)
    EXPECT_EQ(radplay::playing.loops, 1);
    EXPECT_EQ(radplay::playing.orderPosition, 1);
    EXPECT_EQ(radplay::playing.line, 3);

    radplay::stopAfterLoops = 3;
    const double seconds = play(0);
    EXPECT_EQ(radplay::playing.loops, 3);
    // Three loops of 18 ticks after the first tick; the first tick comes within a tick of the start,
    // and each time the chip is silenced takes about 6 ms.
    EXPECT_GT(seconds, 54 * tickSeconds);
    EXPECT_LT(seconds, 55 * tickSeconds + 0.03);
}

TEST_F(RadplayPlayback, SecondsEndTheTuneAtTheirTimeWhateverTheLoops) {
    radplay::stopAfterSeconds = 1.25;
    const double seconds = play(0);
    EXPECT_EQ(radplay::playing.loops, 3) << "1.25 s is three loops of 0.36 s and a bit";
    EXPECT_GT(seconds, 1.25);
    EXPECT_LT(seconds, 1.25 + 0.04);
}

// The host takes the signal at its next look and halts the program; its exit chain ends the tune.
TEST_F(RadplayPlayback, ASignalEndsTheTuneWith128PlusItsNumber) {
    host::Options options;
    options.display = host::Display::none;
    options.audio = host::Audio::none;
    static int signal;
    for (auto [sent, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        signal = sent;
        EXPECT_EQ(host::runOnPc(options, {.name = "radplay", .description = "a test", .showsScreen = false},
                                [] {
                                    std::raise(signal);
                                    radplay::playModule();
                                }),
                  status);
        checkLeftAsFound();
    }
}

} // namespace
