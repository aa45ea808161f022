// The player program: the tune plays in the timer interrupt, the main block waits as a DOS program
// waits in HLT, and a hook in front of the player's timer handler sees every tick the sequencer makes.
#include "playback.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "host/core/run.h"
#include "music/tick_rate.h"
#include "music/timer_hook.h"
#include "music/tune.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "runtime/runtime.h"

namespace radplay {

std::span<const std::uint8_t> moduleFile;
std::optional<double> stopAfterSeconds;
std::optional<int> stopAfterLoops;
bool recording = false;
bool showProgress = false;
pc::Ticks passLength = 0;
Position playing;

namespace {

constexpr int lastLine = music::linesPerPattern - 1;

pc::FarAddress moduleAddress;
pc::FarAddress playerTimerHandler; // what the hook chains to
pc::Procedure playerExitHook;      // the exit chain as the player left it
std::bitset<256> positionsPlayed;  // in the loop in progress
int loopLimit = 0;                 // 0: none
bool loopsUp = false;              // the tune ends when its next line is due

int patternAt(int orderPosition) {
    return music::moduleByte(music::orderStart + music::ModulePos(orderPosition));
}

// Placed in the timer vector in front of the player's handler. A line is read on a tick that starts
// with the tick counter at 0; the order position has moved on after it when the line broke the pattern
// (the counter is then reloaded with the whole speed, not the speed less one) or was line 63. The
// sequencer moves on as it reads the pattern's last line, so the tune ends when the line after it is
// due: the last line is heard whole, and nothing of the repeat.
void watchTick() {
    const bool lineDue = music::tunePlaying && music::tickCounter == 0;
    if (lineDue && loopsUp) music::stopTune();
    const int position = music::orderPos, line = music::currentLine;
    pc::callFar(playerTimerHandler);
    if (!lineDue || !music::tunePlaying) return;
    playing.orderPosition = position;
    playing.pattern = patternAt(position);
    playing.line = line;
    if (music::tickCounter != music::speed && line != lastLine) return;
    // A loop: the position wrapped round to the start, or jumped back to one this loop has played.
    const bool wrapped = position + 1 >= music::orderLength;
    if (wrapped || positionsPlayed[music::orderPos]) {
        ++playing.loops;
        positionsPlayed.reset();
        loopsUp = loopLimit != 0 && playing.loops >= loopLimit;
    }
    positionsPlayed[music::orderPos] = true;
}

// The status line, redrawn at most ten times a second of the host's time: in fast mode the sequencer
// would otherwise move on faster than a terminal could show it.
void showPosition(pc::Ticks elapsed) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point shown;
    const Clock::time_point now = Clock::now();
    if (now - shown < std::chrono::milliseconds(100)) return;
    shown = now;
    const double seconds = pc::secondsFromTicks(elapsed);
    const int minutes = int(seconds / 60);
    std::fprintf(stderr, "\rorder %d/%d  pattern %d  line %d  %d:%04.1f\033[K", playing.orderPosition,
                 int(music::orderLength), playing.pattern, playing.line, minutes, seconds - minutes * 60);
    std::fflush(stderr);
}

void setTimerVector(pc::FarAddress handler) {
    pc::disableInterrupts();
    pc::setVector(music::timerVector, handler);
    pc::enableInterrupts();
}

// First in the exit chain, however the program ends (its time or loops up, or halted by Ctrl-C): the
// player's handler back in the vector, as the player left it, and the status line gone, the terminal
// as it was. Then the player's own exit hook stops the tune and puts back what it found.
void endPlayback() {
    runtime::exitProc = playerExitHook;
    setTimerVector(playerTimerHandler);
    if (showProgress) std::fputs("\r\033[K", stderr);
}

} // namespace

int passesToPlay(bool soundCardPlays) {
    const bool endless = stopAfterSeconds || (soundCardPlays && !recording);
    return stopAfterLoops.value_or(endless ? 0 : 1);
}

void playModule() {
    moduleAddress = runtime::getMem(std::uint32_t(moduleFile.size()));
    std::memcpy(pc::farPtr(moduleAddress), moduleFile.data(), moduleFile.size());
    loopLimit = passesToPlay(host::soundCardPlays());
    loopsUp = false;
    playing = {};
    positionsPlayed.reset();
    positionsPlayed[0] = true;

    music::installPlayer();
    // A checked module always starts.
    if (music::startTune({pc::farPtr(moduleAddress), moduleFile.size()}) != 0) runtime::halt(1);
    playing.pattern = patternAt(0);
    playerTimerHandler = pc::getVector(music::timerVector);
    setTimerVector(pc::codeAddress(watchTick));
    playerExitHook = runtime::exitProc;
    runtime::exitProc = endPlayback;

    const pc::Ticks start = pc::now();
    const pc::Ticks end = stopAfterSeconds ? start + pc::ticksFromSeconds(*stopAfterSeconds) : pc::never;
    while (music::tunePlaying && pc::now() < end) {
        pc::idleUntil(std::min(pc::nextEventTime(), end)); // interrupts are taken on the way
        if (showProgress) showPosition(pc::now() - start);
    }
    runtime::halt(0);
}

} // namespace radplay
