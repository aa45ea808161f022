// The terminal as the PC's screen and keyboard: raw keys through termios, the picture through 24-bit
// colour escape sequences, or in pixels where the terminal shows them (kitty graphics, sixel; found by
// asking it, graphics_query.h).
//
// Pictures in pixels are large (a sixel frame some hundred kilobytes, a kitty frame megabytes), so with
// a pixel protocol everything is written by a thread of its own as fast as the terminal reads: while it
// still writes, the next pictures are dropped and the latest is made once it is done, and the emulation
// (the music, the PC's time) never waits for the terminal.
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
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "bios/keyboard.h"
#include "host/core/messages.h"
#include "host/core/signals.h"
#include "host/terminal/graphics_query.h"
#include "host/terminal/pixel_picture.h"
#include "host/terminal/terminal_front_end.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_picture.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga.h"
#include "pc/devices/vga_render.h"
#include "pc/devices/vga_text.h"
#include "pc/machine.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
using tty::monotonicMilliseconds;
using tty::PixelProtocol;
using tty::writeWithin;

// A terminal draws at most about 35 frames a second: the PC's 70 Hz would only queue up output.
constexpr auto minimumFrameInterval = std::chrono::milliseconds(25);

// Once the program is asked to end, what it still has to write gets this long, so that it is gone within
// half a second: a terminal that has stopped reading (flow control, a stuck multiplexer) must not keep
// it from ending.
constexpr int endingWriteMilliseconds = 400;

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
    char text[2][256]{};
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
    if (when == TCSANOW) tty::silenceBackgroundWrites(deadline); // the process is on its way out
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

// What ends a picture in pixels that was cut off on its way (a control string ended by ST, a kitty
// transfer in chunks by its last chunk) and removes what is shown; harmless when nothing was cut off.
std::string pixelsEnd(PixelProtocol protocol) {
    switch (protocol) {
    case PixelProtocol::kitty: return "\x1b\\\x1b_Gq=2,m=0;\x1b\\" + tty::kittyDeleteAll();
    case PixelProtocol::sixel: return "\x1b\\";
    case PixelProtocol::none: break;
    }
    return {};
}

// The restore bytes for a picture whose last non-blank row is `usedRows`: a picture in pixels ended
// and removed, modes off, colours and cursor back, the cursor below the picture and the rest of the
// screen cleared for the shell.
void prepareRestore(int usedRows, int terminalRows, PixelProtocol protocol) {
    std::string s = pixelsEnd(protocol) + "\x1b[?2004l\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?25h";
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

// The terminal's size in cells and, where it says (xterm, kitty, foot and others do), in pixels.
struct TerminalSize {
    int columns = 0, rows = 0;
    int width = 0, height = 0; // pixels; 0 when not said
};
bool terminalSize(TerminalSize& size) {
    winsize w{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
    size = {w.ws_col, w.ws_row, w.ws_xpixel, w.ws_ypixel};
    return true;
}

// How the terminal shows pictures: the protocol and the size of its cells in pixels.
struct Graphics {
    PixelProtocol protocol = PixelProtocol::none;
    bool pixelsForText = false; // chosen by hand: text is drawn in pixels too
    int cellWidth = 0, cellHeight = 0;
    int sixelWidth = 0, sixelHeight = 0;
};

// A cell's size in pixels where the terminal did not say: the VGA's own character cell.
constexpr int assumedCellWidth = 8, assumedCellHeight = 16;

// ---- the front end ------------------------------------------------------------------------------------

class Terminal final : public FrontEnd {
  public:
    Terminal(TerminalSize size, const termios& raw, const Graphics& graphics, std::string_view readAhead)
        : size_(size), raw_(raw), graphics_(graphics), pixels_(graphics.protocol) {
        keys_.readAhead(readAhead);
    }

    ~Terminal() override {
        if (!finished_) giveBack(TCSADRAIN);
    }

    void start() {
        // Scroll what the terminal showed into its history, then draw from the top.
        std::string out = "\x1b[" + std::to_string(size_.rows) + ";1H";
        out.append(std::size_t(size_.rows), '\n');
        out += "\x1b[H";
        out += takeOverModes;
        writeAll(out.data(), out.size());
        prepareRestore(0, size_.rows, graphics_.protocol);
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
        // A picture still on its way is dropped (the restore bytes end it): `fg` draws the whole anew.
        background_.settle(restoreDeadline());
        queued_.clear();
        restoreTerminal(TCSADRAIN,
                        restoreDeadline()); // keys typed ahead stay for the shell: the person left on purpose
        messages::release();
    }

    void resume() override {
        // The shell may have changed the modes while we were stopped; the picture is redrawn whole.
        if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_) == 0) restore.active.store(true);
        messages::hold();
        send(takeOverModes);
        resized = 1; // also reads the terminal's size afresh: it may have changed meanwhile
        draw(true, false);
    }

    void bell() override { send("\a"); }

    bool finish() override {
        // Ended by a signal: the modes go back at once, whatever the terminal does with its output.
        const bool signalled = signals::endRequested() != 0;
        if (signalled) ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.original);
        // What is still on its way gets the ending's time; a picture cut off is ended, and the last
        // screen is drawn whole.
        const std::int64_t deadline = signalled ? endingDeadline() : restoreDeadline();
        if (!background_.settle(deadline) || !queued_.empty()) {
            queued_.clear();
            const std::string end = pixelsEnd(graphics_.protocol);
            writeWithin(end.data(), end.size(), deadline);
            writer_.invalidate();
            pixelsOnScreen_ = true;
        }
        // The last picture stays on the terminal as characters (blinking text left in its visible
        // phase), whatever showed it while the program ran: an image would not stay in every terminal.
        draw(true, true);
        giveBack(signalled ? TCSANOW : TCSAFLUSH); // keys typed for the program are not the shell's
        finished_ = true;
        return true;
    }

  private:
    // Blocking writes for characters, as ever; with a pixel protocol everything goes through the
    // background writer, in order.
    void send(std::string_view bytes) {
        if (graphics_.protocol == PixelProtocol::none) {
            writeAll(bytes.data(), bytes.size());
            return;
        }
        queued_.append(bytes);
        handOver();
    }

    void handOver() {
        if (!queued_.empty() && background_.idle()) background_.write(queued_);
    }

    tty::PixelGrid grid() const {
        return {size_.columns,        size_.rows,           graphics_.cellWidth,
                graphics_.cellHeight, graphics_.sixelWidth, graphics_.sixelHeight};
    }

    void readSize() {
        TerminalSize size;
        if (!terminalSize(size)) return;
        size_ = size;
        // A font made larger or smaller changes the cells' pixels: the terminal says so here, if at all.
        if (size.width > 0 && size.height > 0) {
            graphics_.cellWidth = size.width / size.columns;
            graphics_.cellHeight = size.height / size.rows;
        }
    }

    void draw(bool force, bool lastFrame) {
        const auto now = Clock::now();
        if (resized) {
            resized = 0;
            readSize();
            writer_.invalidate();
            pixelsShown_ = false;
            force = true;
        }
        // The terminal has not yet taken the last picture: this one is dropped.
        handOver();
        if (!lastFrame && !(background_.idle() && queued_.empty())) return;

        const pc::Vga& vga = pc::vga();
        std::int64_t frame = vga.frameNumber(pc::now());
        if (lastFrame) frame |= pc::blinkVisibleFrames; // the last picture shows whatever blinks
        const bool graphicsMode = vga.kind != pc::Vga::Kind::text;
        if (!lastFrame && graphics_.protocol != PixelProtocol::none &&
            (graphicsMode || graphics_.pixelsForText)) {
            drawPixels(vga, frame);
            return;
        }
        if (!force && now - lastWrite_ < minimumFrameInterval) return;

        tty::Picture picture;
        if (!graphicsMode) {
            picture =
                tty::composeText(pc::textScreenOf(vga, pc::memoryBase(), frame), size_.columns, size_.rows);
        } else {
            pc::renderFrame(vga, pc::memoryBase(), frame, frame_);
            picture = tty::composeGraphics(frame_, size_.columns, size_.rows);
        }
        std::string out;
        if (pixelsOnScreen_) { // the cells take the picture's place: the screen is cleared under them
            if (graphics_.protocol == PixelProtocol::kitty) out += tty::kittyDeleteAll();
            writer_.invalidate();
            pixelsOnScreen_ = false;
        }
        writer_.update(picture, out);
        if (out.empty()) return;
        if (lastFrame && signals::endRequested())
            writeWithin(out.data(), out.size(), endingDeadline());
        else if (lastFrame)
            writeAll(out.data(), out.size()); // the background writer has settled: written here, in order
        else if (!signals::endRequested())
            send(out); // the whole frame in one write(2); frames on the way to the end are dropped
        lastWrite_ = now;
        prepareRestore(picture.usedRows, size_.rows, graphics_.protocol);
    }

    // The picture in pixels, drawn when what the VGA shows has changed or the screen has to be drawn
    // anew (the first picture in pixels, a resize, `fg`).
    void drawPixels(const pc::Vga& vga, std::int64_t frame) {
        const bool changed = inputs_.update(vga, pc::memoryBase(), frame);
        if (pixelsShown_ && !changed) return;
        // A sixel image is drawn band by band as it arrives: a terminal that takes synchronized updates
        // shows it whole. A kitty image shows only once its last chunk is in, and a frame of it is more
        // than kitty keeps back for an update (it ends the update early, and says so in its log).
        const bool synchronized = graphics_.protocol == PixelProtocol::sixel;
        std::string out = synchronized ? "\x1b[?2026h" : "";
        if (!pixelsShown_) { // the cells under the picture blank, the cursor hidden
            out += "\x1b[0m\x1b[?25l\x1b[2J";
            writer_.invalidate();
        }
        pc::renderFrame(vga, pc::memoryBase(), frame, frame_);
        pixels_.draw(frame_, grid(), out);
        if (synchronized) out += "\x1b[?2026l";
        pixelsShown_ = pixelsOnScreen_ = true;
        if (!signals::endRequested()) send(out);
        // Given back from here, the screen is cleared from the top: no picture is left behind.
        prepareRestore(0, size_.rows, graphics_.protocol);
    }

    void giveBack(int when) {
        const std::int64_t deadline = signals::endRequested() ? endingDeadline() : restoreDeadline();
        background_.settle(deadline); // the restore bytes end a picture cut off
        restoreTerminal(when, deadline);
        removeSignalHandlers();
        signals::setEmergencyRestore(nullptr);
        messages::release();
    }

    TerminalSize size_;
    termios raw_;
    Graphics graphics_;
    tty::ScreenWriter writer_;
    tty::TerminalKeys keys_;
    tty::BackgroundWriter background_;
    std::string queued_; // for the background writer, once it has written what it has
    tty::PixelPicture pixels_;
    pc::FrameInputs inputs_;
    pc::Frame frame_;
    bool pixelsShown_ = false;    // the picture in pixels is up to date on a cleared screen
    bool pixelsOnScreen_ = false; // the terminal shows a picture in pixels, not cells
    Clock::time_point lastWrite_{};
    bool finished_ = false;
};

// How the terminal is to show pictures: the protocol asked for, or the one its answers offer, and the
// cells' size in pixels (TIOCGWINSZ's, else the terminal's answer, else the VGA's own when a protocol
// was chosen by hand). Bytes read meanwhile are left in `read` for the keyboard.
Graphics chooseGraphics(TerminalGraphics asked, const TerminalSize& size, std::string& read) {
    Graphics graphics;
    if (asked == TerminalGraphics::blocks) return graphics;
    // The Linux console shows no pixels and would print the questions it does not know.
    const char* term = std::getenv("TERM");
    if (asked == TerminalGraphics::automatic && term && std::string_view(term) == "linux") return graphics;
    tty::GraphicsAnswers answers = tty::askTerminal(tty::answerTimeout, read);
    if (size.width > 0 && size.height > 0) {
        answers.cellWidth = size.width / size.columns;
        answers.cellHeight = size.height / size.rows;
    }
    graphics.protocol = tty::chooseProtocol(asked, answers, tty::underMultiplexer());
    graphics.pixelsForText = asked != TerminalGraphics::automatic;
    const bool cellKnown = answers.cellWidth > 0 && answers.cellHeight > 0;
    graphics.cellWidth = cellKnown ? answers.cellWidth : assumedCellWidth;
    graphics.cellHeight = cellKnown ? answers.cellHeight : assumedCellHeight;
    graphics.sixelWidth = answers.sixelWidth;
    graphics.sixelHeight = answers.sixelHeight;
    return graphics;
}

} // namespace

OpenedFrontEnd openTerminal(TerminalGraphics asked) {
    auto fail = [](std::string why) -> OpenedFrontEnd { return Failure{std::move(why)}; };
    if (!::isatty(STDIN_FILENO)) return fail("standard input is not a terminal");
    if (!::isatty(STDOUT_FILENO)) return fail("standard output is not a terminal");
    if (std::string why = terminalTypeProblem(); !why.empty()) return fail(why);
    TerminalSize size;
    if (!terminalSize(size))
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
    prepareRestore(0, size.rows, PixelProtocol::none);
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
    // Asked unechoed, so that the answers do not show; they are read off the keyboard's bytes.
    std::string readAhead;
    const Graphics graphics = chooseGraphics(asked, size, readAhead);
    auto terminal = std::make_unique<Terminal>(size, raw, graphics, readAhead);
    terminal->start();
    return std::unique_ptr<FrontEnd>(std::move(terminal));
}

} // namespace host
