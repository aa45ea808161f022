// The form program's music: the player installed and the tune started at start-up, playing while the
// menu waits for keys and while the screen fades, stopped before the program halts, and the PC left as
// the player found it.
#include <algorithm>
#include <array>

#include "bios/keyboard.h"
#include "menu.h"
#include "music/tick_rate.h"
#include "music/timer_hook.h"
#include "pc/devices/devices.h"
#include "pc_fixture.h"
#include "program.h"
#include "runtime/runtime.h"

namespace {

// Chooses Exit once the menu has waited `patience` emulated seconds.
class PatientApplicant : public pc::Host {
  public:
    double patience = 0;
    pc::Ticks exitChosenAt = 0;
    void keyboardIdle() override {
        if (pc::secondsFromTicks(pc::now()) < patience) return;
        if (exitChosenAt != 0) return bios::pressCtrlBreak();
        bios::pushKey(bios::key::up);
        bios::pushKey(bios::key::enter);
        exitChosenAt = pc::now();
    }
};

// The form program started afresh with the applicant at the keyboard and the port trace on.
class AppformMusicTest : public PcTest {
  protected:
    PatientApplicant applicant;
    std::vector<pc::PortAccess> trace;

    void startWithPatience(double seconds) {
        applicant.patience = seconds;
        pc::attachHost(&applicant);
        bios::powerOn();
        appform::exitRequested = false;
        appform::menuAction = appform::actionSelect;
        pc::tracePorts(&trace);
    }
};

TEST_F(AppformMusicTest, TheTunePlaysFromStartUpToShutDown) {
    startWithPatience(8);
    const pc::FarAddress biosTimer = pc::getVector(8);

    EXPECT_EQ(runtime::runProgram(appform::appformProgram), 0);

    // Note-ons (a key-on write to B0-B8) while the menu waits, and on through the fades of the end.
    std::vector<pc::Ticks> noteOns, silences;
    std::uint8_t reg = 0;
    for (const auto& a : trace) {
        if (!a.isWrite) continue;
        if (a.port == 0x388) reg = a.value;
        if (a.port != 0x389) continue;
        if (reg >= 0xB0 && reg <= 0xB8 && (a.value & 0x20)) noteOns.push_back(a.time);
        if (reg == 0xF5) silences.push_back(a.time); // the last register silenceChip clears
    }
    ASSERT_FALSE(noteOns.empty());
    const auto seconds = [](pc::Ticks t) { return pc::secondsFromTicks(t); };
    const double chosen = seconds(applicant.exitChosenAt);
    EXPECT_LT(seconds(noteOns.front()), 1.0);
    EXPECT_GT(std::count_if(noteOns.begin(), noteOns.end(), [&](pc::Ticks t) { return seconds(t) < chosen; }),
              20);
    // startTune's own, stopTune's before the halt and the exit hook's.
    ASSERT_EQ(silences.size(), 3u);
    EXPECT_GT(seconds(noteOns.back()), chosen + 1.5); // two fades of 64 frames after the choice
    EXPECT_LT(noteOns.back(), silences[1]);

    EXPECT_EQ(pc::getVector(8), biosTimer);
    EXPECT_EQ(music::playerInstalled, 0);
    for (int r = 0x20; r <= 0xF5; ++r) EXPECT_EQ(pc::opl2Port().registerValue(std::uint8_t(r)), 0) << r;
    const auto last = std::find_if(trace.rbegin(), trace.rend(),
                                   [](const pc::PortAccess& a) { return a.isWrite && a.port == 0x43; });
    ASSERT_NE(last, trace.rend());
    EXPECT_EQ(last->value, 0x36);
    EXPECT_EQ((last - 1)->value, 0x00); // the standard divisor, low and high byte
    EXPECT_EQ((last - 2)->value, 0x00);
}

// The tune's patterns each break on line 29 at speed 6: 30 lines of 6 ticks, the last one 7, 181 ticks
// in all. Every note starts on a line's first tick, counted in timer interrupts from the first note.
TEST_F(AppformMusicTest, NotesStartOnTheLineGrid) {
    startWithPatience(10);
    EXPECT_EQ(runtime::runProgram(appform::appformProgram), 0);

    // Every interrupt ends with exactly one end-of-interrupt, the player's or the BIOS's: the count of
    // them before an access is the number of the tick it belongs to. A note starts where a channel is
    // keyed off and then on again within one tick.
    std::vector<long> noteTicks;
    long interrupts = 0;
    std::uint8_t reg = 0;
    std::array<long, 9> keyedOffIn;
    keyedOffIn.fill(-1);
    bool tuneStarted = false;
    for (const auto& a : trace) {
        if (!a.isWrite) continue;
        if (a.port == 0x20 && a.value == 0x20) ++interrupts;
        if (a.port == 0x43 && a.value == 0x36) tuneStarted = true; // the timer set to 50 Hz
        if (a.port == 0x388) reg = a.value;
        if (!tuneStarted || a.port != 0x389 || reg < 0xB0 || reg > 0xB8) continue;
        int ch = reg - 0xB0;
        if (!(a.value & 0x20)) {
            keyedOffIn[ch] = interrupts;
        } else if (keyedOffIn[ch] == interrupts) {
            noteTicks.push_back(interrupts);
            keyedOffIn[ch] = -1;
        }
    }
    ASSERT_GT(noteTicks.size(), 50u);
    long first = noteTicks.front();
    EXPECT_LE(first, 2); // line 0 of the first pattern, on the first tick or so after the start
    std::vector<long> offGrid;
    for (long t : noteTicks) {
        long inPattern = (t - first) % 181;
        if (inPattern % 6 != 0 || inPattern > 29 * 6) offGrid.push_back(t - first);
    }
    EXPECT_TRUE(offGrid.empty()) << offGrid.size() << " notes off the grid, the first at tick " << offGrid[0];
    EXPECT_GT(noteTicks.back() - first, 2 * 181); // into the third pattern played
}

} // namespace
