// The terminal as the PC's screen and keyboard: raw keys through termios, the picture through 24-bit
// colour escape sequences.
//
// The picture is drawn on the terminal's normal screen, not the alternate one: when the program ends,
// what it left there stays, as it did under DOS, and the shell goes on below it. What the terminal
// showed before is scrolled up into its history first, not wiped.
//
// Whatever way the program goes (finish, an exception, std::exit, a fatal signal), the terminal gets
// its modes back: the bytes that restore it are worked out in advance, so a signal handler only has to
// write(2) them and call tcsetattr. SIGINT, SIGTERM and SIGHUP end the program through its exit chain
// (host/core/signals.h); Ctrl-Z stops it with the terminal given back, and `fg` takes the terminal again.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bios/keyboard.h"
#include "host/core/messages.h"
#include "host/core/signals.h"
#include "host/terminal/terminal_front_end.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_picture.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga.h"
#include "pc/devices/vga_render.h"
#include "pc/devices/vga_text.h"
#include "pc/machine.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// A terminal draws at most about 35 frames a second: the PC's 70 Hz would only queue up output.
constexpr auto minimumFrameInterval = std::chrono::milliseconds(25);

// Once the program is asked to end, what it still has to write gets this long, so that it is gone within
// half a second: a terminal that has stopped reading (flow control, a stuck multiplexer) must not keep
// it from ending.
constexpr int endingWriteMilliseconds = 400;

std::int64_t monotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Writes until `deadline` (monotonic milliseconds) at the latest, without ever blocking past it. Safe in
// a signal handler: fcntl, write, poll and clock_gettime only.
void writeWithin(const char* data, std::size_t size, std::int64_t deadline) {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) return;
    ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const std::int64_t left = deadline - monotonicMilliseconds();
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) break;
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&out, 1, int(left));
    }
    ::fcntl(STDOUT_FILENO, F_SETFL, flags); // the descriptor is the shell's too
}

// The time the program's last words to the terminal get, counted from the first of them.
std::int64_t endingDeadline() {
    static const std::int64_t deadline = monotonicMilliseconds() + endingWriteMilliseconds;
    return deadline;
}

// Writes the whole of it, waiting for the terminal as long as it takes while the program runs; an end
// signal interrupts the wait (host/core/signals.h), and what is left is dropped: the program's last
// words to the terminal are written within the ending's time instead.
void writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        if (signals::endRequested()) return;
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // the terminal is gone: nothing to tell it any more
        }
        data += n;
        size -= std::size_t(n);
    }
}

// ---- giving the terminal back, from anywhere --------------------------------------------------------

struct Restore {
    termios original{};
    std::atomic<bool> active{false};
    // Two buffers, so the one a signal handler may be reading is never the one being rewritten.
    char text[2][192]{};
    std::size_t length[2]{};
    std::atomic<int> current{0};
};
Restore restore;

volatile std::sig_atomic_t resized = 0;

// The signals that end the process on the spot. The polite ones (SIGINT, SIGTERM, SIGHUP) are the
// host's to honour through the program's exit chain.
constexpr int fatalSignals[] = {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[std::size(fatalSignals)];
struct sigaction previousWinch;

// Safe in a signal handler: write(2), tcsetattr and lock-free atomics only; the bytes get until
// `deadline` (monotonic milliseconds). TCSANOW puts the modes back
// before anything is written (an ending that must not wait on the terminal); otherwise they follow the
// bytes, and a wait for the output to drain that an end signal interrupts puts them back at once.
void restoreTerminal(int when, std::int64_t deadline) {
    if (!restore.active.exchange(false)) return;
    if (when == TCSANOW) ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.original);
    int i = restore.current.load();
    writeWithin(restore.text[i], restore.length[i], deadline);
    if (when != TCSANOW && ::tcsetattr(STDIN_FILENO, when, &restore.original) != 0)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.original);
}

// The time the terminal gets for the restore bytes when nothing else bounds it.
std::int64_t restoreDeadline() {
    return monotonicMilliseconds() + endingWriteMilliseconds;
}

void onFatalSignal(int signal) {
    int savedErrno = errno;
    restoreTerminal(TCSANOW, restoreDeadline());
    // SA_RESETHAND has put the default action back: raised again, it happens once the handler returns.
    ::raise(signal);
    errno = savedErrno;
}

void onWindowChange(int) {
    resized = 1;
}

void restoreAtExit() {
    restoreTerminal(TCSADRAIN, restoreDeadline());
}

void restoreNow() {
    restoreTerminal(TCSANOW, restoreDeadline());
}

// Bracketed paste on: a paste comes between markers, so its line ends are told from typed Enters.
constexpr std::string_view takeOverModes = "\x1b[?2004h";

// The restore bytes for a picture whose last non-blank row is `usedRows`: modes off, colours and cursor
// back, the cursor below the picture and the rest of the screen cleared for the shell.
void prepareRestore(int usedRows, int terminalRows) {
    std::string s = "\x1b[?2004l\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?25h";
    if (usedRows >= terminalRows) {
        s += "\x1b[" + std::to_string(terminalRows) + ";1H\r\n";
    } else {
        s += "\x1b[" + std::to_string(usedRows + 1) + ";1H";
    }
    s += "\x1b[J";
    int next = 1 - restore.current.load();
    std::size_t n = std::min(s.size(), sizeof restore.text[0]);
    std::memcpy(restore.text[next], s.data(), n);
    restore.length[next] = n;
    restore.current.store(next);
}

void installSignalHandlers() {
    for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(fatalSignals[i], nullptr, &previousActions[i]);
        // A signal somebody chose to ignore (nohup's SIGHUP) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        ::sigaction(fatalSignals[i], &action, nullptr);
    }
    struct sigaction winch {};
    winch.sa_handler = onWindowChange;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &winch, &previousWinch);
}

void removeSignalHandlers() {
    for (std::size_t i = 0; i < std::size(fatalSignals); ++i)
        ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
    ::sigaction(SIGWINCH, &previousWinch, nullptr);
}

// Why TERM does not name a terminal that can place the cursor and show colours; empty when it does.
// An unknown type is one the system's terminal database (terminfo) has no entry for.
std::string terminalTypeProblem() {
    const char* term = std::getenv("TERM");
    if (!term) return "TERM is not set";
    const std::string type = term;
    if (type.empty()) return "TERM is empty";
    if (type == "dumb") return "TERM=dumb cannot place the cursor or show colours";
    if (type.find('/') != std::string::npos) return "TERM=" + type + " is not a terminal type";
    std::vector<std::string> folders;
    if (const char* own = std::getenv("TERMINFO"); own && *own) folders.emplace_back(own);
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(std::string(home) + "/.terminfo");
    for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
        folders.emplace_back(folder);
    // terminfo files stand under their first letter, or its hexadecimal code on some systems.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", unsigned(std::uint8_t(type[0])));
    for (const std::string& folder : folders)
        for (const std::string& sub : {std::string(1, type[0]), std::string(hex)})
            if (::access((folder + "/" + sub + "/" + type).c_str(), R_OK) == 0) return {};
    return "TERM=" + type + " is a terminal type this system does not know (no terminfo entry)";
}

bool terminalSize(int& columns, int& rows) {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

// ---- the front end ------------------------------------------------------------------------------------

class Terminal final : public FrontEnd {
  public:
    Terminal(int columns, int rows, const termios& raw) : columns_(columns), rows_(rows), raw_(raw) {}

    ~Terminal() override {
        if (!finished_) giveBack(TCSADRAIN);
    }

    void start() {
        // Scroll what the terminal showed into its history, then draw from the top.
        std::string out = "\x1b[" + std::to_string(rows_) + ";1H";
        out.append(std::size_t(rows_), '\n');
        out += "\x1b[H";
        out += takeOverModes;
        writeAll(out.data(), out.size());
        prepareRestore(0, rows_);
        messages::hold(); // until the terminal is the shell's again
    }

    void present() override { draw(false, false); }

    void pollInput(KeyQueue& keys) override {
        std::vector<KeyAction> events;
        keys_.read(events);
        for (const KeyAction& action : events) {
            if (action.kind == KeyAction::Kind::suspend)
                std::raise(SIGTSTP); // stopped as the terminal's own Ctrl-Z would (nothing if ignored)
            else
                deliver(action, keys);
        }
    }

    void suspend() override {
        restoreTerminal(TCSADRAIN,
                        restoreDeadline()); // keys typed ahead stay for the shell: the person left on purpose
        messages::release();
    }

    void resume() override {
        // The shell may have changed the modes while we were stopped; the picture is redrawn whole.
        if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_) == 0) restore.active.store(true);
        messages::hold();
        writeAll(takeOverModes.data(), takeOverModes.size());
        resized = 1; // also reads the terminal's size afresh: it may have changed meanwhile
        draw(true, false);
    }

    void bell() override { writeAll("\a", 1); }

    bool finish() override {
        // Ended by a signal: the modes go back at once, whatever the terminal does with its output.
        const bool signalled = signals::endRequested() != 0;
        if (signalled) ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.original);
        // The last picture stays on the terminal: blinking text is left in its visible phase.
        draw(true, true);
        giveBack(signalled ? TCSANOW : TCSAFLUSH); // keys typed for the program are not the shell's
        finished_ = true;
        return true;
    }

  private:
    void draw(bool force, bool lastFrame) {
        const auto now = Clock::now();
        if (resized) {
            resized = 0;
            int columns = 0, rows = 0;
            if (terminalSize(columns, rows)) {
                columns_ = columns;
                rows_ = rows;
            }
            writer_.invalidate();
            force = true;
        }
        if (!force && now - lastWrite_ < minimumFrameInterval) return;

        const pc::Vga& vga = pc::vga();
        std::int64_t frame = vga.frameNumber(pc::now());
        if (lastFrame) frame |= pc::blinkVisibleFrames; // the last picture shows whatever blinks
        tty::Picture picture;
        if (vga.kind == pc::Vga::Kind::text) {
            picture = tty::composeText(pc::textScreenOf(vga, pc::memoryBase(), frame), columns_, rows_);
        } else {
            pc::renderFrame(vga, pc::memoryBase(), frame, frame_);
            picture = tty::composeGraphics(frame_, columns_, rows_);
        }
        std::string out;
        writer_.update(picture, out);
        if (out.empty()) return;
        if (!signals::endRequested())
            writeAll(out.data(), out.size()); // the whole frame in one write(2)
        else if (lastFrame)
            writeWithin(out.data(), out.size(), endingDeadline()); // frames on the way to the end are dropped
        lastWrite_ = now;
        prepareRestore(picture.usedRows, rows_);
    }

    void giveBack(int when) {
        restoreTerminal(when, signals::endRequested() ? endingDeadline() : restoreDeadline());
        removeSignalHandlers();
        signals::setEmergencyRestore(nullptr);
        messages::release();
    }

    int columns_, rows_;
    termios raw_;
    tty::ScreenWriter writer_;
    tty::TerminalKeys keys_;
    pc::Frame frame_;
    Clock::time_point lastWrite_{};
    bool finished_ = false;
};

} // namespace

OpenedFrontEnd openTerminal() {
    auto fail = [](std::string why) -> OpenedFrontEnd { return Failure{std::move(why)}; };
    if (!::isatty(STDIN_FILENO)) return fail("standard input is not a terminal");
    if (!::isatty(STDOUT_FILENO)) return fail("standard output is not a terminal");
    if (std::string why = terminalTypeProblem(); !why.empty()) return fail(why);
    int columns = 0, rows = 0;
    if (!terminalSize(columns, rows))
        return fail(std::string("cannot read the terminal's size: ") + std::strerror(errno));
    // A terminal of any size will do: one too small for the screen shows what fits and says how large
    // it must be, until it is made larger (every resize is drawn anew).
    if (restore.active.load()) return fail("the terminal is already in use");

    termios original{};
    if (::tcgetattr(STDIN_FILENO, &original) != 0)
        return fail(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
    termios raw = original;
    // Keys one by one, unechoed, Ctrl-C and Ctrl-S/Ctrl-Q as bytes for the PC, Enter as CR.
    raw.c_lflag &= tcflag_t(~(ECHO | ICANON | ISIG | IEXTEN));
    raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    restore.original = original;
    prepareRestore(0, rows);
    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(restoreAtExit);
        atExitRegistered = true;
    }
    installSignalHandlers();
    signals::setEmergencyRestore(restoreNow);
    restore.active.store(true);
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
        std::string why = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        restore.active.store(false); // nothing was drawn yet: nothing to take back but the handlers
        removeSignalHandlers();
        signals::setEmergencyRestore(nullptr);
        return fail(why);
    }
    auto terminal = std::make_unique<Terminal>(columns, rows, raw);
    terminal->start();
    return std::unique_ptr<FrontEnd>(std::move(terminal));
}

} // namespace host
