// Keys from the terminal without a picture: the terminal's modes changed only as far as reading keys
// needs, and given back on every way out. The run's end gives them back, also when a signal ended it
// (the host halts the program and closes its outputs); a second end signal, which the host no longer
// waits for, and the process's exit give them back on the spot; a stop (Ctrl-Z) gives them back until
// the process is the foreground job again.
#include "host/terminal/terminal_keyboard.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "host/core/signals.h"
#include "host/terminal/terminal_input.h"

namespace host {

namespace {

termios originalModes{};
std::atomic<bool> modesTaken{false}; // the modes were changed, and are owed back

enum class TypedAhead { dropped, kept };

// Changing the terminal's modes (or reading it) from a background job would stop the process; and
// while the job is in the background, the modes are the shell's.
bool inForeground() {
    return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

// Safe in a signal handler: tcgetpgrp, getpgrp, tcsetattr and tcflush only.
void giveModesBack(TypedAhead typed) {
    if (!modesTaken.exchange(false) || !inForeground()) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &originalModes);
    if (typed == TypedAhead::dropped) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void giveModesBackNow() {
    giveModesBack(TypedAhead::dropped);
}

// Whether the terminal hands over keys one by one, as `keysOneByOne` has it: set whenever the process
// is the foreground job and finds the modes otherwise, since the shell puts its own back while the job
// is stopped or in the background, whether or not the job is told when it is brought back.
bool takeModes(const termios& keysOneByOne) {
    if (!inForeground()) return false;
    termios now{};
    if (::tcgetattr(STDIN_FILENO, &now) != 0) return false;
    if (modesTaken.load() && !(now.c_lflag & (ICANON | ECHO)) && now.c_cc[VMIN] == 0 && now.c_cc[VTIME] == 0)
        return true;
    modesTaken.store(true); // before the change, so that a signal coming in the middle gives them back
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &keysOneByOne) == 0) return true;
    modesTaken.store(false);
    return false;
}

class TerminalKeyboard final : public FrontEnd {
  public:
    explicit TerminalKeyboard(const termios& keysOneByOne) : keysOneByOne_(keysOneByOne) {}
    ~TerminalKeyboard() override { close(); }

    void present() override {}

    void pollInput(KeyQueue& keys) override {
        if (!takeModes(keysOneByOne_)) return;
        std::vector<KeyAction> actions;
        keys_.read(actions);
        for (const KeyAction& action : actions) deliver(action, keys);
    }

    // Keys typed while the person has left on purpose stay for the shell. The next look at the keys
    // after the process is continued in the foreground takes the modes again.
    void suspend() override { giveModesBack(TypedAhead::kept); }

    bool finish() override {
        close();
        return false;
    }

  private:
    void close() {
        giveModesBack(TypedAhead::dropped);
        signals::setEmergencyRestore(nullptr);
    }

    termios keysOneByOne_;
    tty::TerminalKeys keys_;
};

} // namespace

OpenedFrontEnd openTerminalKeyboard() {
    auto fail = [](std::string why) -> OpenedFrontEnd { return Failure{std::move(why)}; };
    if (!::isatty(STDIN_FILENO)) return fail("standard input is not a terminal");
    if (!::isatty(STDERR_FILENO)) return fail("standard error is not a terminal");
    if (!inForeground()) return fail("the process is not the terminal's foreground job");
    if (modesTaken.load()) return fail("the terminal is already in use");
    termios original{};
    if (::tcgetattr(STDIN_FILENO, &original) != 0)
        return fail(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
    // Each key as it comes, unechoed; the terminal's signal keys and its output stay as they were.
    termios keysOneByOne = original;
    keysOneByOne.c_lflag &= tcflag_t(~(ICANON | ECHO));
    keysOneByOne.c_cc[VMIN] = 0;
    keysOneByOne.c_cc[VTIME] = 0;

    originalModes = original;
    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(giveModesBackNow);
        atExitRegistered = true;
    }
    signals::setEmergencyRestore(giveModesBackNow);
    if (!takeModes(keysOneByOne)) {
        const std::string why = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        signals::setEmergencyRestore(nullptr);
        return fail(why);
    }
    return std::unique_ptr<FrontEnd>(std::make_unique<TerminalKeyboard>(keysOneByOne));
}

} // namespace host
