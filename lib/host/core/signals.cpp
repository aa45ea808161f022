// Signal handlers that set flags, for the host to act on at its next poll (async-signal-safe: they
// store sig_atomic_t values and, in an emergency, call an async-signal-safe restore and re-raise).
#include "host/core/signals.h"

#include <csignal>
#include <iterator>

namespace host::signals {

namespace {

volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;
void (*volatile emergencyRestore)() = nullptr;

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGXFSZ};
struct sigaction previous[std::size(handledSignals)];
bool installed = false;

void onEndSignal(int signal) {
    if (endSignal != 0) { // asked twice: the program is not getting round to it
        if (auto restore = emergencyRestore) restore();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    endSignal = signal;
}

void onStop(int) {
    stopRequested = 1;
}

void onContinue(int) {
    continued = 1;
}

} // namespace

void install() {
    if (installed) return;
    endSignal = 0;
    stopRequested = 0;
    continued = 0;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        const int signal = handledSignals[i];
        struct sigaction action {};
        action.sa_handler = signal == SIGTSTP   ? onStop
                            : signal == SIGCONT ? onContinue
                            : signal == SIGXFSZ ? SIG_IGN // the write that meets the limit fails (EFBIG)
                                                : onEndSignal;
        sigemptyset(&action.sa_mask);
        // An end signal interrupts what the process waits in (a write to a terminal that has stopped
        // reading above all), so that the host gets to honour it; the others restart it.
        action.sa_flags = action.sa_handler == onEndSignal ? 0 : SA_RESTART;
        ::sigaction(signal, nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_DFL) continue; // ignored, or the program's own handler
        ::sigaction(signal, &action, nullptr);
    }
    installed = true;
}

void remove() {
    if (!installed) return;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &previous[i], nullptr);
    installed = false;
}

int endRequested() {
    return endSignal;
}

bool takeStopRequest() {
    if (!stopRequested) return false;
    stopRequested = 0;
    return true;
}

bool takeContinued() {
    if (!continued) return false;
    continued = 0;
    return true;
}

void stopProcess() {
    // SIGTSTP's own default action stops the process, so the shell reports it as a Ctrl-Z stop.
    struct sigaction ours {
    }, stopping{};
    stopping.sa_handler = SIG_DFL;
    sigemptyset(&stopping.sa_mask);
    ::sigaction(SIGTSTP, &stopping, &ours);
    std::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
    continued = 0; // the continue that ended this stop is this stop's, not one from outside
}

void takeFileSizeLimitAsWriteError() {
    struct sigaction current {};
    ::sigaction(SIGXFSZ, nullptr, &current);
    if (current.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
}

void setEmergencyRestore(void (*restore)()) {
    emergencyRestore = restore;
}

} // namespace host::signals
