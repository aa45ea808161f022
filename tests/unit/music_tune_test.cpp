// Starting a tune: the result codes, what happens before the module is looked at, the description
// skipped, the instruments indexed, and the timer rate the tune chooses.
#include <functional>

#include "music_fixture.h"

namespace {

using musictest::ModuleBuilder, musictest::note, musictest::OplWrite;

// Drives music::startTune and music::stopTune with modules built in memory, and judges them by the
// emulated port trace and by the player's global state. A builder produces the module bytes, a
// test may corrupt them, and startTune then reads them; where playback matters, one playerTick
// shows what sounds. The player's variables and the trace carry over from one call to the next, so
// a test clears the trace just before the step it measures, and the table-driven tests run SetUp
// again for each case.
class MusicTuneTest : public SequencerTest {
  protected:
    // PIT channel 0 programming in the trace: command, low byte, high byte.
    std::vector<std::uint8_t> timerWrites() const {
        std::vector<std::uint8_t> writes;
        // Port numbers are dropped and trace order is kept, so a full reprogramming shows as three
        // values, command first.
        for (const auto& a : trace)
            if (a.isWrite && (a.port == 0x43 || a.port == 0x40)) writes.push_back(a.value);
        return writes;
    }
    static bool silencedThenModesSet(const std::vector<OplWrite>& writes) {
        // 217 is the 214 registers 20h to F5h plus three mode registers. Checking the size first
        // also keeps the indexing below within bounds.
        if (writes.size() != 217) return false;
        for (int i = 0; i < 214; ++i)
            if (writes[i] != OplWrite{std::uint8_t(0x20 + i), 0}) return false;
        return writes[214] == OplWrite{0x01, 0x20} && writes[215] == OplWrite{0x08, 0} &&
               writes[216] == OplWrite{0xBD, 0};
    }
};

// One note on channel 0 in the first line of pattern 0, so a single tick is enough to tell a
// playing tune from a rejected one.
ModuleBuilder playable() {
    ModuleBuilder b;
    b.patterns[0] = {{0, {{0, note(1, 4)}}}};
    return b;
}

TEST_F(MusicTuneTest, ResultCodes) {
    struct Case {
        const char* what;
        bool installed;
        std::function<void(std::vector<std::uint8_t>&)> change;
        int result;
    };
    const Case cases[] = {
        {"a good module", true, [](auto&) {}, 0},
        {"only the first four bytes of the signature count", true, [](auto& m) { m[4] = 'x', m[15] = 0; }, 0},
        {"the player not installed", false, [](auto&) {}, 1},
        {"not RAD", true, [](auto& m) { m[2] = 'X'; }, 2},
        {"no space after RAD", true, [](auto& m) { m[3] = '!'; }, 2},
        {"version 1.1", true, [](auto& m) { m[16] = 0x11; }, 3},
        {"cut off before its version", true, [](auto& m) { m.resize(16); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The uninstalled case follows installed ones, so it needs fresh state to see a null
        // moduleBase.
        SetUp();
        std::vector<std::uint8_t> bytes = playable().build();
        c.change(bytes);
        if (c.installed) installWithoutInterrupts();
        trace.clear();
        EXPECT_EQ(music::startTune(bytes), c.result);
        EXPECT_EQ(music::tunePlaying, c.result == 0 ? 1 : 0);
        // Result 1 is the only refusal that comes before any side effect. Results 2 and 3 still
        // record the module and silence the chip, which the checks below the continue confirm.
        if (c.result == 1) {
            EXPECT_TRUE(trace.empty()); // no chip access, nothing changed
            EXPECT_EQ(music::moduleBase.data(), nullptr);
            continue;
        }
        // The player points into the caller's buffer instead of copying it, so bytes has to
        // outlive the tick below.
        EXPECT_EQ(music::moduleBase.data(), bytes.data());
        EXPECT_TRUE(silencedThenModesSet(oplWrites()));
        trace.clear();
        music::playerTick();
        EXPECT_EQ(onsets({oplWrites()}).size(), c.result == 0 ? 1u : 0u);
    }
}

TEST_F(MusicTuneTest, TheDescriptionIsSkippedUpToItsZeroByte) {
    struct Case {
        std::uint8_t flags;
        std::string description;
        // The header takes 18 bytes. With flag bit 7 set, the description and its zero byte
        // follow; then comes the instrument's number, then its data. An empty description gives 18
        // + 1 + 1 = 20, and no description gives 18 + 1 = 19.
        std::size_t instrumentRecord; // where instrument 5's bytes start
    };
    const Case cases[] = {
        {0x06, "", 19},
        {0x86, "", 20},
        {0x86, "Tune by Somebody\r\n\x80\xFFRAD ", 18 + 24 + 1 + 1},
        {0x06, "ignored without flag 7", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        SetUp();
        ModuleBuilder b = playable();
        b.flags = c.flags;
        b.description = c.description;
        b.instruments = {{5, musictest::markedInstrument(5)}, {9, musictest::markedInstrument(9)}};
        b.patterns[0] = {{0, {{0, note(1, 4), 9}}}};
        start(b);
        EXPECT_EQ(music::instrumentTable[5], c.instrumentRecord);
        // Eleven data bytes and the next instrument's number byte separate the two records.
        EXPECT_EQ(music::instrumentTable[9], c.instrumentRecord + 12);
        EXPECT_EQ(music::instrumentTable[1], music::none);
        music::playerTick();
        // Goes beyond the table: the note uses instrument 9, so its byte 1 reaches register 20h
        // only if the stored offset is right.
        EXPECT_EQ(pc::opl2Port().registerValue(0x20), musictest::markedInstrument(9)[1]);
    }
}

TEST_F(MusicTuneTest, ASecondTuneStartsWithOnlyItsOwnInstruments) {
    ModuleBuilder first = playable();
    first.instruments = {{1, musictest::markedInstrument(1)}, {2, musictest::markedInstrument(2)}};
    start(first);
    ModuleBuilder second = playable();
    second.instruments = {{2, musictest::markedInstrument(3)}};
    start(second);
    // The first tune did define instrument 1, so a stale entry would show here.
    EXPECT_EQ(music::instrumentTable[1], music::none);
    EXPECT_EQ(music::instrumentTable[2], 19u);
}

TEST_F(MusicTuneTest, TheTickRateFollowsFlagBit6) {
    ModuleBuilder fast = playable(), standard = playable();
    standard.flags = 0x46;
    installWithoutInterrupts();
    auto bytesFast = fast.build(), bytesStandard = standard.build();

    trace.clear();
    ASSERT_EQ(music::startTune(bytesFast), 0);
    // The divisor goes out low byte first: 5Dh * 256 + 35h = 23861, about 50 Hz from the PIT's
    // 1.193 MHz clock.
    EXPECT_EQ(timerWrites(), (std::vector<std::uint8_t>{0x36, 0x35, 0x5D})); // 23861
    EXPECT_EQ(music::timerDivisor, 23861);
    EXPECT_EQ(music::chainAccumulator, 0);
    EXPECT_EQ(music::timerFast, 1);
    EXPECT_TRUE(pc::interruptsEnabled());

    // A marker value, so that any later reset of the accumulator would be noticed.
    music::chainAccumulator = 1234;
    trace.clear();
    ASSERT_EQ(music::startTune(bytesFast), 0); // already fast: the timer is left alone
    EXPECT_TRUE(timerWrites().empty());
    EXPECT_EQ(music::chainAccumulator, 1234);

    trace.clear();
    ASSERT_EQ(music::startTune(bytesStandard), 0);
    // The PIT takes a count of 0 as 65536, the standard 18.2 Hz rate. Only the hardware and
    // timerFast change; timerDivisor keeps its fast value.
    EXPECT_EQ(timerWrites(), (std::vector<std::uint8_t>{0x36, 0x00, 0x00}));
    EXPECT_EQ(music::timerFast, 0);
    EXPECT_EQ(music::timerDivisor, 23861);
    EXPECT_EQ(music::chainAccumulator, 1234);

    trace.clear();
    ASSERT_EQ(music::startTune(bytesStandard), 0);
    EXPECT_TRUE(timerWrites().empty());

    // A rejected module leaves the rate as it was.
    ASSERT_EQ(music::startTune(bytesFast), 0);
    // Breaks the signature while the flags still ask for the standard rate, so a rate change made
    // before validation would be caught.
    bytesStandard[0] = 'r';
    trace.clear();
    EXPECT_EQ(music::startTune(bytesStandard), 2);
    EXPECT_TRUE(timerWrites().empty());
    EXPECT_EQ(music::timerFast, 1);
}

TEST_F(MusicTuneTest, StopTuneSilencesEveryTimeAndChangesNothingElse) {
    start(playable());
    music::playerTick();
    // The second pass stops a tune that is already stopped and still expects all 214 silencing
    // writes.
    for (int stop = 0; stop < 2; ++stop) {
        trace.clear();
        music::stopTune();
        EXPECT_EQ(music::tunePlaying, 0);
        const auto writes = oplWrites();
        ASSERT_EQ(writes.size(), 214u);
        EXPECT_EQ(writes.front(), (OplWrite{0x20, 0}));
        EXPECT_EQ(writes.back(), (OplWrite{0xF5, 0}));
        EXPECT_TRUE(timerWrites().empty());
        EXPECT_EQ(music::timerFast, 1);
        EXPECT_EQ(music::playerInstalled, 1);
    }
    trace.clear();
    music::playerTick();
    EXPECT_TRUE(trace.empty()); // nothing plays
}

} // namespace
