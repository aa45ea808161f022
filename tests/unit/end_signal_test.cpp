// A signal that ends the run (Ctrl-C, a polite kill) ends it within half a second of the host's time,
// whatever the program is doing when it comes or does in its exit chain afterwards: the run is in
// realtime, as when a person listens, and the signal comes from another thread.
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include "host/core/run.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t timerVector = 8;
constexpr std::uint16_t fmStatusPort = 0x388; // the AdLib card's, which a program polls as it waits

void readPortForEver() {
    for (;;) pc::inPort(fmStatusPort);
}

pc::Procedure savedExitProc;
pc::FarAddress biosTimerHandler;

// A timer handler that keeps the CPU for ten emulated seconds on each tick, reading a port.
void longTick() {
    const pc::Ticks until = pc::now() + pc::ticksFromSeconds(10);
    while (pc::now() < until) pc::inPort(fmStatusPort);
    pc::callFar(biosTimerHandler);
}

// Hooks the long tick; the exit procedure waits for one more tick before it puts the BIOS's back, as a
// player lets its tune's last tick play.
void longTimerInterrupt() {
    savedExitProc = runtime::exitProc;
    runtime::exitProc = [] {
        runtime::exitProc = savedExitProc;
        pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.1));
        pc::setVector(timerVector, biosTimerHandler);
    };
    biosTimerHandler = pc::getVector(timerVector);
    pc::setVector(timerVector, pc::codeAddress(longTick));
    for (;;) pc::idleUntil(pc::nextEventTime());
}

void exitProcedureThatNeverReturns() {
    savedExitProc = runtime::exitProc;
    runtime::exitProc = [] {
        runtime::exitProc = savedExitProc;
        readPortForEver();
    };
    readPortForEver();
}

// Platform calls in which no emulated time passes: no retrace ever comes.
void timelessCalls() {
    for (;;) pc::spendTicks(0);
}

TEST(EndSignalTest, EndsTheRunWithinHalfASecondWhateverTheProgramDoes) {
    const std::pair<const char*, pc::Procedure> cases[] = {
        {"the main block reads a port again and again", readPortForEver},
        {"the timer interrupt runs for seconds, also in the exit chain", longTimerInterrupt},
        {"an exit procedure never returns", exitProcedureThatNeverReturns},
        {"platform calls that let no time pass", timelessCalls},
    };
    host::Options options;
    options.display = host::Display::none;
    options.audio = host::Audio::none;
    options.speed = pc::Speed::realtime;
    for (const auto& [what, mainBlock] : cases) {
        std::atomic<bool> running = true;
        Clock::time_point raised;
        std::thread signaller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            raised = Clock::now();
            if (running) std::raise(SIGTERM); // a run that ended by itself has failed already
        });
        testing::internal::CaptureStdout();
        const int status = host::runOnPc(options, {"appform", "a test", false}, mainBlock);
        running = false;
        const Clock::time_point ended = Clock::now();
        signaller.join();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 128 + SIGTERM) << what;
        EXPECT_LT(ended - raised, std::chrono::milliseconds(500)) << what;
    }
}

} // namespace
