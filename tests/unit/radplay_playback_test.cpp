// radplay's program on the PC: how each way of stopping ends the tune, and that every way leaves the
// chip silent, the player removed and the timer vector as the BIOS had it.
#include <cmath>
#include <csignal>

#include "host/core/run.h"
#include "module_check.h"
#include "music_fixture.h"
#include "pass_length.h"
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

    // The player's ticks from the first line to the tick on which the tune was stopped, read off the
    // times of the chip's writes: the first line's note comes on the first tick with the key-off of its
    // channel, and the stop silences the chip, 0 to registers 20h, 21h and on in turn. The chip's
    // preparation when the tune starts (the same silence, then its modes) comes before either.
    long ticksPlayed(pc::Ticks tickLength) const {
        struct Write {
            pc::Ticks time;
            std::uint8_t reg, value;
        };
        std::vector<Write> writes;
        std::uint8_t reg = 0;
        for (const pc::PortAccess& a : trace) {
            if (a.isWrite && a.port == 0x388) reg = a.value;
            if (a.isWrite && a.port == 0x389) writes.push_back({a.time, reg, a.value});
        }
        auto silence = [&](std::size_t i) {
            return i + 1 < writes.size() && writes[i].reg == 0x20 && writes[i].value == 0 &&
                   writes[i + 1].reg == 0x21 && writes[i + 1].value == 0;
        };
        std::size_t i = 0;
        while (i < writes.size() && !silence(i)) ++i;
        while (i < writes.size() && writes[i].reg != 0xF5) ++i; // the silence's last write
        while (i < writes.size() && !(writes[i].reg >= 0xB0 && writes[i].reg <= 0xB8))
            ++i; // past the modes, to the first note's key-off
        const pc::Ticks firstTick = writes.at(i).time;
        while (i < writes.size() && !silence(i)) ++i;
        return std::lround(double(writes.at(i).time - firstTick) / double(tickLength));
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

// radplay's walk of a module's timing gives the ticks the player plays, pass for pass: through speed
// changes (speed 0 is 256 ticks a line), breaks (the entries after one on its line not played, one
// beyond line 63 ignored), jumps back in the order list, which make the passes after the first
// shorter, patterns not stored and the standard tick rate.
TEST_F(RadplayPlayback, PassTicksAreWhatThePlayerPlays) {
    using musictest::ModuleBuilder;
    using musictest::note;
    const musictest::Cell held = {0, note(1, 4), 1};
    auto withInstrument = [](std::uint8_t flags) {
        ModuleBuilder m;
        m.flags = flags;
        m.instruments = {{1, {0x21, 0x21, 0x00, 0x3F, 0xF0, 0xF0, 0x00, 0x00, 0x01, 0, 0}}};
        return m;
    };
    ModuleBuilder speeds = withInstrument(0x03);
    speeds.patterns[0] = {{0, {held}},
                          {2, {{1, 0, 0, 0xF, 1}}},
                          {20, {{1, 0, 0, 0xF, 0}}},
                          {21, {{2, 0, 0, 0xF, 2}, {0, 0, 0, 0xD, 60}, {1, 0, 0, 0xF, 9}}},
                          {62, {{0, 0, 0, 0xD, 64}}}};
    ModuleBuilder jumps = withInstrument(0x02);
    jumps.order = {0, 1, 0x81};
    jumps.patterns[0] = {{0, {held}}, {4, {{0, 0, 0, 0xD, 10}}}};
    jumps.patterns[1] = {{0, {held}}, {5, {{3, 0, 0, 0xF, 3}}}, {12, {{0, 0, 0, 0xD, 0}}}};
    ModuleBuilder standard = withInstrument(0x41);
    standard.order = {0, 5, 0};
    standard.patterns[0] = {{0, {held}}, {1, {{0, 0, 0, 0xD, 63}}}};
    const std::pair<const char*, const ModuleBuilder&> cases[] = {
        {"speeds", speeds}, {"jumps back", jumps}, {"the standard rate", standard}};
    for (const auto& [what, builder] : cases) {
        const std::vector<std::uint8_t> bytes = builder.build();
        ASSERT_TRUE(radplay::checkModule(bytes)) << what;
        radplay::moduleFile = bytes;
        for (int passes : {1, 2, 3}) {
            radplay::stopAfterLoops = passes;
            trace.clear();
            play(0);
            EXPECT_EQ(ticksPlayed(radplay::tickLength(bytes)), long(radplay::passTicks(bytes, passes)))
                << what << ", " << passes << " passes";
        }
    }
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
