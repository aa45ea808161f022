// The player program: the tune plays in the timer interrupt, the main block waits as a DOS program
// waits in HLT and looks at the keyboard each time it wakes, and a hook in front of the player's timer
// handler sees every tick the sequencer makes.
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
#include "status_line.h"
#include "tune_controls.h"

namespace radplay {

std::span<const std::uint8_t> moduleFile;
std::optional<double> stopAfterSeconds;
std::optional<int> stopAfterLoops;
bool recording = false;
bool showProgress = false;
pc::Ticks passLength = 0;
bool readKeys = false;
Position playing;
bool quitAsked = false;

namespace {

constexpr int lastLine = music::linesPerPattern - 1;
// The scan codes INT 16h gives after a 0 for the arrow keys (pc-facts.md 7.3: 4B00h and 4D00h).
constexpr char leftScanCode = 0x4B, rightScanCode = 0x4D;

pc::FarAddress moduleAddress;
pc::FarAddress playerTimerHandler; // what the hook chains to
pc::Procedure playerExitHook;      // the exit chain as the player left it
std::bitset<256> positionsPlayed;  // in the loop in progress
int loopLimit = 0;                 // 0: none
bool loopsUp = false;              // the tune ends when its next line is due

pc::Ticks started = 0;           // when the tune started
pc::Ticks timeLimit = pc::never; // of the tune played, its pauses left out
bool paused = false;
pc::Ticks pausedSince = 0; // when the pause in progress began
pc::Ticks pausedFor = 0;   // the pauses before it, all told

// The time the tune has played, its pauses left out.
pc::Ticks playedTime() {
    return pc::now() - started - pausedFor - (paused ? pc::now() - pausedSince : 0);
}

// The tune neither stopped by its loops nor out of time.
bool playsOn() {
    return (music::tunePlaying || paused) && playedTime() < timeLimit;
}

// A new pass begins at `position`: the order positions the loop in progress played are forgotten.
void startPass(int position) {
    positionsPlayed.reset();
    positionsPlayed[std::size_t(position)] = true;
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
    playing.pattern = orderEntry(position);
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

void drawStatus() {
    std::fprintf(stderr, "\r%s\033[K",
                 statusLine(playing, music::orderLength, playedTime(), passLength, paused).c_str());
    std::fflush(stderr);
}

// The status line, redrawn at most ten times a second of the host's time: in fast mode the sequencer
// would otherwise move on faster than a terminal could show it.
void showStatus() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point shown;
    const Clock::time_point now = Clock::now();
    if (now - shown < std::chrono::milliseconds(100)) return;
    shown = now;
    drawStatus();
}

// A move along the order list: the line to come is shown at once, even while paused, and the pass
// that --loops counts starts afresh from there.
void movedTo(int position) {
    playing.orderPosition = position;
    playing.pattern = orderEntry(position);
    playing.line = 0;
    startPass(position);
    loopsUp = false;
    if (showProgress) drawStatus();
}

void togglePause() {
    if (paused) {
        pausedFor += pc::now() - pausedSince;
        paused = false;
        resumeTune();
    } else {
        pauseTune();
        paused = true;
        pausedSince = pc::now();
    }
    if (showProgress) drawStatus();
}

// Every key that waits, as a DOS player's main loop takes them: an extended key (an arrow) reads as 0
// and then its scan code. Keys without a meaning here are read and dropped.
void takeKeys() {
    while (runtime::keyPressed()) {
        const char key = runtime::readKey();
        if (key == ' ') {
            togglePause();
        } else if (key == 'q' || key == 'Q') {
            quitAsked = true;
            runtime::halt(0);
        } else if (key == 0) {
            const char scanCode = runtime::readKey();
            if (scanCode == leftScanCode) movedTo(moveBack(playing.orderPosition));
            if (scanCode == rightScanCode) movedTo(moveForward(playing.orderPosition));
        }
    }
}

void setTimerVector(pc::FarAddress handler) {
    pc::disableInterrupts();
    pc::setVector(music::timerVector, handler);
    pc::enableInterrupts();
}

// First in the exit chain, however the program ends (its time or loops up, q, or halted by Ctrl-C):
// the player's handler back in the vector, as the player left it, and the status line left as it last
// stood, with a line end after it. Then the player's own exit hook stops the tune and puts back what it
// found.
void endPlayback() {
    runtime::exitProc = playerExitHook;
    setTimerVector(playerTimerHandler);
    if (showProgress) {
        drawStatus();
        std::fputs("\n", stderr);
    }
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
    quitAsked = false;
    paused = false;
    pausedFor = 0;
    startPass(0);

    music::installPlayer();
    // A checked module always starts.
    if (music::startTune({pc::farPtr(moduleAddress), moduleFile.size()}) != 0) runtime::halt(1);
    playing.pattern = orderEntry(0);
    playerTimerHandler = pc::getVector(music::timerVector);
    setTimerVector(pc::codeAddress(watchTick));
    playerExitHook = runtime::exitProc;
    runtime::exitProc = endPlayback;

    started = pc::now();
    timeLimit = stopAfterSeconds ? pc::ticksFromSeconds(*stopAfterSeconds) : pc::never;
    // Whether the tune is over is asked as soon as the PC wakes, before the keyboard: reading it takes
    // the PC's time, and the tune ends at the same moment whether or not there are keys to read.
    while (playsOn()) {
        const pc::Ticks timeUp = timeLimit == pc::never ? pc::never : pc::now() + (timeLimit - playedTime());
        pc::idleUntil(std::min(pc::nextEventTime(), timeUp)); // interrupts are taken on the way
        if (!playsOn()) break;
        if (readKeys) takeKeys();
        if (showProgress) showStatus();
    }
    runtime::halt(0);
}

} // namespace radplay
