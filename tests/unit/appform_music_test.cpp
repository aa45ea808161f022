// The form program's music: the player installed and the tune started at start-up, playing while the
// menu waits for keys and while the screen fades, stopped before the program halts, and the PC left as
// the player found it.
#include <algorithm>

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

class AppformMusicTest : public PcTest {};

TEST_F(AppformMusicTest, TheTunePlaysFromStartUpToShutDown) {
    PatientApplicant applicant;
    applicant.patience = 8;
    pc::attachHost(&applicant);
    bios::powerOn();
    appform::exitRequested = false;
    appform::menuAction = appform::actionSelect;
    const pc::FarAddress biosTimer = pc::getVector(8);
    std::vector<pc::PortAccess> trace;
    pc::tracePorts(&trace);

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

} // namespace
