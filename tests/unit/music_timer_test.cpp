// The player in the timer interrupt: installation, the handler's tick and its passing on of interrupts
// at the standard rate, and the exit hook after every way a program can end.
#include "bios/keyboard.h"
#include "music_fixture.h"
#include "runtime/runtime.h"

namespace {

using musictest::ModuleBuilder, musictest::note;

std::vector<std::uint8_t> fastTune() {
    ModuleBuilder b;
    b.instruments = {{1, {0x01, 0x01, 0x10, 0x10, 0xF4, 0xF4, 0x55, 0x55, 0x00, 0, 0}}};
    b.patterns[0] = {{0, {{0, note(1, 4), 1}, {1, note(5, 4), 1}}}, {32, {{2, note(8, 3), 1}}}};
    return b.build();
}

int biosTicksDuring(double seconds) {
    std::uint32_t before = biosTicks();
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(seconds));
    return int(biosTicks() - before);
}

class MusicTimerTest : public MusicTest {};

TEST_F(MusicTimerTest, InstallHooksVector8AndTheExitChainOnce) {
    const pc::FarAddress bios = pc::getVector(8);
    pc::Procedure earlier = [] {};
    runtime::exitProc = earlier;
    music::installPlayer();
    EXPECT_EQ(pc::getVector(8), pc::codeAddress(music::timerHandler));
    EXPECT_EQ(music::oldTimerVector, bios);
    EXPECT_EQ(runtime::exitProc, music::playerExitHook);
    EXPECT_EQ(music::oldExitProc, earlier);
    EXPECT_TRUE(pc::interruptsEnabled());
    trace.clear();
    music::installPlayer();
    EXPECT_EQ(music::oldExitProc, earlier); // not linked twice
    EXPECT_TRUE(trace.empty());             // and the timer itself is not touched
    runtime::exitProc = nullptr;
}

// Stands in for the handler the player found: notes on which interrupt it was called, and what the
// sequencer had done by then.
std::vector<int> chainedAt;
std::vector<int> tickCounterWhenChained;
int interruptNumber;
void previousHandler() {
    chainedAt.push_back(interruptNumber);
    tickCounterWhenChained.push_back(music::tickCounter);
}

TEST_F(MusicTimerTest, AtFiftyHertzTheCarryOfTheAccumulatorPassesInterruptsOn) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::vector<int> chained; // of the first 12 interrupts
    };
    const Case cases[] = {
        {"divisor 23861", 0x06, {3, 6, 9, 11}},
        {"the standard rate", 0x46, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        pc::setVector(8, pc::codeAddress(previousHandler));
        installWithoutInterrupts();
        ModuleBuilder b;
        b.flags = c.flags;
        auto bytes = b.build();
        ASSERT_EQ(music::startTune(bytes), 0);
        chainedAt.clear();
        tickCounterWhenChained.clear();
        std::vector<int> acknowledgedByPlayer;
        for (interruptNumber = 1; interruptNumber <= 12; ++interruptNumber) {
            trace.clear();
            pc::callInterrupt(8);
            for (const auto& a : trace)
                if (a.isWrite && a.port == 0x20 && a.value == 0x20)
                    acknowledgedByPlayer.push_back(interruptNumber);
        }
        EXPECT_EQ(chainedAt, c.chained);
        // The tick comes first: on interrupt k the sequencer has already counted k ticks of its 6-tick line.
        for (std::size_t i = 0; i < chainedAt.size(); ++i)
            EXPECT_EQ(tickCounterWhenChained[i], (6 - chainedAt[i] % 6) % 6) << chainedAt[i];
        // Every interrupt that is not passed on is acknowledged by the player itself, and only those.
        for (int k = 1; k <= 12; ++k) {
            bool chained = std::find(c.chained.begin(), c.chained.end(), k) != c.chained.end();
            bool acknowledged = std::find(acknowledgedByPlayer.begin(), acknowledgedByPlayer.end(), k) !=
                                acknowledgedByPlayer.end();
            EXPECT_NE(chained, acknowledged) << k;
        }
    }
}

TEST_F(MusicTimerTest, AfterAFastTuneStopsTheClockStillRunsAtItsStandardPace) {
    music::installPlayer();
    auto bytes = fastTune();
    ASSERT_EQ(music::startTune(bytes), 0);
    const int whilePlaying = biosTicksDuring(10);
    music::stopTune();
    const int afterStop = biosTicksDuring(10);
    // 500 interrupts of divisor 23861 carry 182 times.
    EXPECT_NEAR(whilePlaying, 182, 1);
    EXPECT_NEAR(afterStop, 182, 1);
    EXPECT_EQ(music::timerFast, 1);
    int interrupts = 0;
    trace.clear();
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(1));
    for (const auto& a : trace) interrupts += a.isWrite && a.port == 0x20 && a.value == 0x20;
    EXPECT_NEAR(interrupts, 50, 1); // the timer stays at 50 Hz
    runtime::exitProc = nullptr;
}

TEST_F(MusicTimerTest, TheTuneGoesOnInTheInterruptWhileTheProgramWaits) {
    music::installPlayer();
    auto bytes = fastTune();
    ASSERT_EQ(music::startTune(bytes), 0);
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.1));
    EXPECT_TRUE(keyedOn(0) && keyedOn(1));
    EXPECT_FALSE(keyedOn(2));
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(32 * 0.12));
    EXPECT_TRUE(keyedOn(2)); // line 32, 192 ticks of 20 ms later
    EXPECT_EQ(music::currentLine, 33);
    runtime::exitProc = nullptr;
}

// Every way a program ends runs the exit hook: the chip silent, vector 8 and the timer's rate back.
TEST_F(MusicTimerTest, EveryWayOutLeavesThePcAsThePlayerFoundIt) {
    struct Case {
        const char* what;
        pc::Procedure program;
        int exitCode;
        int silences;   // runs of silenceChip, startTune's own included
        int rateResets; // the timer set back to its standard rate
    };
    static std::vector<std::uint8_t> tune;
    tune = fastTune();
    static const auto startPlaying = [] {
        music::installPlayer();
        music::startTune(tune);
        pc::idleUntil(pc::now() + pc::ticksFromSeconds(1));
    };
    const Case cases[] = {
        {"a normal end after stopTune",
         [] {
             startPlaying();
             music::stopTune();
             runtime::halt(0);
         },
         0, 3, 1},
        {"the main block returning while the tune plays", [] { startPlaying(); }, 0, 2, 1},
        {"Ctrl-Break noticed at a console write",
         [] {
             startPlaying();
             bios::pressCtrlBreak();
             runtime::write("x");
         },
         255, 2, 1},
        {"a run-time error (the heap used up)",
         [] {
             startPlaying();
             for (;;) runtime::getMem(65536);
         },
         203, 2, 1},
        {"the host ending the run while the program waits for a key (a closed window)",
         [] {
             startPlaying();
             runtime::readKey();
         },
         255, 2, 1},
        {"an end without a tune ever started", [] { music::installPlayer(); }, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        host.keys.clear();
        const pc::FarAddress bios = pc::getVector(8);
        EXPECT_EQ(runtime::runProgram(c.program), c.exitCode);
        EXPECT_EQ(pc::getVector(8), bios);
        EXPECT_EQ(music::playerInstalled, 0);
        EXPECT_EQ(music::tunePlaying, 0);
        EXPECT_EQ(runtime::exitProc, nullptr);
        for (int reg = 0x20; reg <= 0xF5; ++reg)
            EXPECT_EQ(pc::opl2Port().registerValue(std::uint8_t(reg)), 0) << reg;
        int silences = 0, rateResets = 0;
        for (std::size_t i = 0; i + 2 < trace.size(); ++i) {
            const auto &a = trace[i], &b = trace[i + 1], &d = trace[i + 2];
            rateResets += a.isWrite && a.port == 0x43 && a.value == 0x36 && b.value == 0 && d.value == 0;
        }
        // silenceChip's last write: register F5h := 0 (only silenceChip writes it).
        const auto writes = oplWrites();
        for (const auto& w : writes) silences += w.reg == 0xF5;
        EXPECT_EQ(silences, c.silences);
        EXPECT_EQ(rateResets, c.rateResets);
        // The timer runs at 18.2 Hz again with the BIOS's own handler.
        EXPECT_NEAR(biosTicksDuring(2), 36, 1);
    }
}

// Answers the timer's ports in front of the PIT and notes whether interrupts were enabled at each write.
class TimerPortWatch final : public pc::Device {
  public:
    std::vector<bool> interruptsEnabledAtWrite;
    std::uint8_t readPort(std::uint16_t port, pc::Ticks now) override {
        return pc::pit().readPort(port, now);
    }
    void writePort(std::uint16_t port, std::uint8_t value, pc::Ticks now) override {
        interruptsEnabledAtWrite.push_back(pc::interruptsEnabled());
        pc::pit().writePort(port, value, now);
    }
    // The PIT runs its own events; the bus only needs to know when the next one comes.
    pc::Ticks nextEventTime() const override { return pc::pit().nextEventTime(); }
};

TEST_F(MusicTimerTest, TheTimerIsReprogrammedOnlyWithInterruptsDisabled) {
    TimerPortWatch watch;
    pc::plugDevice(watch, {{0x40, 0x43}});
    ModuleBuilder standard;
    standard.flags = 0x46;
    static std::vector<std::uint8_t> fast, slow;
    fast = fastTune();
    slow = standard.build();
    EXPECT_EQ(runtime::runProgram([] {
                  music::installPlayer();
                  music::startTune(fast);
                  pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.5));
                  music::startTune(slow);
                  music::startTune(fast);
              }),
              0);
    // Fast, standard, fast, and the standard rate back at the end: four times command and divisor.
    EXPECT_EQ(watch.interruptsEnabledAtWrite, std::vector<bool>(12, false));
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_NEAR(biosTicksDuring(2), 36, 1); // and the PIT behind the watch runs at the standard rate
}

TEST_F(MusicTimerTest, RemovalPutsBackTheVectorItFoundWhoeverHookedItSince) {
    const pc::FarAddress bios = pc::getVector(8);
    EXPECT_EQ(runtime::runProgram([] {
                  music::installPlayer();
                  pc::disableInterrupts();
                  pc::setVector(8, pc::codeAddress([] { pc::outPort(0x20, 0x20); }));
                  pc::enableInterrupts();
              }),
              0);
    EXPECT_EQ(pc::getVector(8), bios);
}

} // namespace
