// Running a DOS program on the emulated PC: the command line, the front end, the sound card and
// recording, the key script and the person's keys, the process's signals, and the end of the run.
#include "host/core/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <variant>

#include "bios/bios.h"
#include "bios/keyboard.h"
#include "bios/power_on.h"
#include "host/core/disk.h"
#include "host/core/key_queue.h"
#include "host/core/key_script.h"
#include "host/core/messages.h"
#include "host/core/options.h"
#include "host/core/read_file.h"
#include "host/core/run_outputs.h"
#include "host/core/run_paths.h"
#include "host/core/signals.h"
#include "host/core/standard_output.h"
#include "host/core/text_screen_out.h"
#include "host/core/unmodelled_report.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace host {

namespace {

constexpr double patienceSeconds = 10; // how long a used-up script lets the program wait for a key
constexpr int exitUsage = 2;
constexpr double playOutSeconds = 0.5; // how long the card plays on once the program has ended

using Clock = std::chrono::steady_clock;
// How long of the host's time the exit chain has after an end signal, well inside the half second in
// which Ctrl-C is to end a program.
constexpr auto exitChainPatience = std::chrono::milliseconds(200);

const SoundCard* activeSoundCard = nullptr; // the sound card of the run in progress
Status (*activePngWriter)(const std::string&, const pc::Frame&) = nullptr;
bool outputFailed = false; // a screenshot, dump, recording or video of this run was not written

void outputFailure(const std::string& what) {
    messages::tell(what);
    outputFailed = true;
}

void saveScreenshot(const std::string& path) {
    if (!activePngWriter)
        return outputFailure("cannot save the screenshot: this program was built without PNG");
    pc::Frame frame;
    pc::renderFrame(pc::vga(), pc::memoryBase(), pc::vga().frameNumber(pc::now()), frame);
    if (Status written = activePngWriter(path, frame); !written)
        outputFailure("cannot save the screenshot: " + written.reason());
}

// The PC's view of its surroundings: the front end with the person at it, the key script standing in
// for a person, and the signals the process gets.
class Surroundings final : public pc::Host {
  public:
    Surroundings(const RunOutputs& outputs, KeyScript script)
        : frontEnd_(outputs.frontEnd()), audio_(outputs.soundCard()), capture_(outputs.capture()),
          script_(std::move(script)) {}

    void retraceStarted() override {
        if (capture_) capture_->retraceStarted();
        if (frontEnd_) frontEnd_->present();
        poll();
    }

    void rasterRestarting() override {
        if (capture_) capture_->rasterRestarting();
    }

    void bell() override {
        if (frontEnd_) frontEnd_->bell();
    }

    // However long the program goes without a retrace or a look at the keyboard, the process's
    // signals are looked at in time.
    void wallTimePassed() override { takeSignals(); }

    void waitUntil(Clock::time_point due) override {
        if (frontEnd_)
            frontEnd_->waitUntil(due);
        else
            pc::Host::waitUntil(due);
    }

    void keyboardIdle() override {
        poll();
        if (!bios::keyBufferEmpty() || !keys_.empty()) return;
        while (next_ < script_.size()) {
            if (!perform(script_[next_])) return; // a wait holds the script
            ++next_;
            if (!bios::keyBufferEmpty()) return;
        }
        // Used up: a person at the window or terminal takes over. Without one nobody can type.
        if (frontEnd_ || gaveUp_) return;
        if (!idleSince_) idleSince_ = pc::now();
        if (pc::secondsFromTicks(pc::now() - *idleSince_) >= patienceSeconds) {
            gaveUp_ = true;
            if (!script_.empty())
                messages::tell("the key script is used up and the program still waits for a key; "
                               "ending it as Ctrl-Break does");
            bios::pressCtrlBreak();
        }
    }

    // The run has ended: keys typed for the program are nobody else's.
    void discardKeys() { keys_.discard(); }

    // The program has ended, but the PC's sound does not stop with it: the card plays on for `seconds`
    // (the recording, the capture and the sound card hear it), nobody at the keyboard.
    void playOut(double seconds) {
        programEnded_ = true;
        const pc::Ticks until = pc::now() + pc::ticksFromSeconds(seconds);
        while (pc::now() < until && !signals::endRequested())
            pc::idleUntil(std::min(pc::nextEventTime(), until));
    }

    // The program has ended in a window: its last screen stays, as DOS leaves it on the monitor, until
    // the person dismisses it (a key, the window closed). What is left of the key script is typed to it,
    // its waits on the wall clock (the PC's own stands still): a key in it dismisses the screen.
    void holdLastScreen() {
        programEnded_ = true;
        if (!frontEnd_ || !frontEnd_->holdLastScreen()) return;
        constexpr auto look = std::chrono::milliseconds(100); // how often a signal is looked for
        Clock::time_point timeline = Clock::now();
        while (!signals::endRequested()) {
            Clock::time_point until = Clock::now() + look;
            if (next_ < script_.size()) {
                const ScriptItem& item = script_[next_];
                if (auto* wait = std::get_if<Wait>(&item)) {
                    const Clock::time_point waitUntil =
                        timeline + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(wait->seconds));
                    if (Clock::now() >= waitUntil) {
                        timeline = waitUntil;
                        ++next_;
                        continue;
                    }
                    until = std::min(until, waitUntil);
                } else if (std::holds_alternative<PressKey>(item) ||
                           std::holds_alternative<PressCtrlBreak>(item)) {
                    return;
                } else {
                    perform(item);
                    ++next_;
                    continue;
                }
            }
            if (frontEnd_->dismissedBy(until)) return;
        }
    }

  private:
    // The moment the person's input and the process's signals are looked at.
    void poll() {
        takeSignals();
        if (frontEnd_) frontEnd_->pollInput(keys_);
        takeSignals(); // Ctrl-Z typed in the terminal has just raised its stop
        keys_.fillBiosBuffer();
    }

    void takeSignals() {
        if (signals::takeStopRequest()) {
            pause();
            signals::stopProcess();
            resume();
        } else if (frontEnd_ && frontEnd_->setAside()) {
            pause();
            frontEnd_->waitWhileSetAside();
            resume();
        } else if (signals::takeContinued()) { // stopped from outside, where nobody gave anything back
            resume();
        }
        if (int signal = signals::endRequested(); signal && !programEnded_) {
            // Ended as a halt ends it: the program's exit chain puts the timer and the chip back. The
            // chain has a little of the host's time for that; past it, each exit procedure still running
            // is ended where it stands and the chain goes on with the next, so that the end never waits
            // on what the program does.
            const Clock::time_point now = Clock::now();
            if (!ending_) {
                ending_ = now;
                keys_.discard();
                runtime::halt(128 + signal);
            }
            if (now - *ending_ > exitChainPatience) runtime::halt(128 + signal);
        }
    }

    void pause() {
        if (frontEnd_) frontEnd_->suspend();
        if (audio_) audio_->pause(true);
    }

    void resume() {
        if (frontEnd_) frontEnd_->resume();
        if (audio_) audio_->pause(false);
        pc::rebaseWallClock();
    }

    // Carries out one item; false while a wait still holds.
    bool perform(const ScriptItem& item) {
        if (auto* press = std::get_if<PressKey>(&item)) {
            bios::pushKey(press->keyWord);
            timeline_ = pc::now(); // taken as the program asks for it: a wait after it counts from here
        } else if (std::holds_alternative<PressCtrlBreak>(item)) {
            bios::pressCtrlBreak();
            timeline_ = pc::now();
        } else if (auto* wait = std::get_if<Wait>(&item)) {
            if (!waitUntil_) waitUntil_ = timeline_.value_or(pc::now()) + pc::ticksFromSeconds(wait->seconds);
            if (pc::now() < *waitUntil_) return false;
            // The next wait counts from this one's end, not from when the program next looked.
            timeline_ = *waitUntil_;
            waitUntil_.reset();
        } else if (auto* shot = std::get_if<Shot>(&item)) {
            saveScreenshot(shot->path);
        } else if (auto* dump = std::get_if<Dump>(&item)) {
            if (Status written = writeFramebufferDump(dump->path); !written)
                outputFailure("cannot write the dump: " + written.reason());
        }
        return true;
    }

    FrontEnd* frontEnd_;
    SoundCard* audio_;
    Capture* capture_;
    KeyScript script_;
    KeyQueue keys_;
    std::size_t next_ = 0;
    std::optional<pc::Ticks> waitUntil_; // the end of the wait in progress
    // Where the script's next wait counts from: the later of the last wait's end and the moment the
    // last key was taken (unset: from when the script first acts).
    std::optional<pc::Ticks> timeline_;
    std::optional<pc::Ticks> idleSince_;
    bool gaveUp_ = false;
    std::optional<Clock::time_point> ending_; // when an end signal halted the program
    bool programEnded_ = false;               // what the PC still does, it does with no program to halt
};

// The most of a key script file that is read: far more than anyone types into a program, and little
// enough that what it parses into stays small.
constexpr std::size_t mostScriptBytes = 1 << 20;

// The contents of a key script file, or why it cannot be read.
Result<std::string> readScriptFile(const std::string& path) {
    const std::string heading = "--keys=@" + path + ": ";
    auto read = readAtMost(path, mostScriptBytes);
    if (!read) return Failure{heading + "cannot read the key script: " + std::strerror(read.failure().error)};
    if (read->size() > mostScriptBytes) return Failure{heading + "the key script is larger than 1 MiB"};
    return std::move(*read);
}

// What the shell left on the screen: its prompt with the command that started the program.
void showShellPrompt(const char* program) {
    std::string line = std::string("C:\\VYO>") + program;
    for (std::size_t i = 0; i < line.size(); ++i)
        pc::storeWord(pc::colourTextSegment, std::uint16_t(i * 2),
                      std::uint16_t(0x0700 | std::uint8_t(line[i])));
    bios::Regs r;
    r.setAh(bios::video::setCursorPosition);
    r.dx = 0x0100; // row 1, column 0
    bios::int10(r);
}

// Signal handling for the length of a run, however it ends.
struct SignalsHandled {
    SignalsHandled() { signals::install(); }
    ~SignalsHandled() { signals::remove(); }
};

} // namespace

namespace {

int runFromCommandLine(int argc, char** argv, const ProgramInfo& info, pc::Procedure mainBlock) {
    messages::setProgramName(info.name);
    const ParseResult options = parseOptions(argc, argv);
    if (!options) {
        messages::tell(options.reason());
        std::fprintf(stderr, "%s\n", tryHelpLine(info.name).c_str());
        return exitUsage;
    }
    if (options->help) return printOnly(helpText(info.name, info.description));
    if (options->version) return printOnly(versionText(info.name));
    return runOnPc(*options, info, mainBlock);
}

} // namespace

int runDosProgram(int argc, char** argv, const ProgramInfo& info, pc::Procedure mainBlock) {
    const int exitStatus = runFromCommandLine(argc, argv, info, mainBlock);
    if (info.wings.ended) info.wings.ended(exitStatus);
    return exitStatus;
}

int runOnPc(const Options& options, const ProgramInfo& info, pc::Procedure mainBlock) {
    messages::setProgramName(info.name);
    KeyScript script;
    if (options.keys) {
        // --keys=@FILE: the script is the file's, where line ends only lay it out (Enter is <Enter>).
        const bool fromFile = options.keys->starts_with('@');
        const std::string path = fromFile ? options.keys->substr(1) : std::string();
        Result<std::string> text = fromFile ? readScriptFile(path) : Result<std::string>(*options.keys);
        if (!text) {
            messages::tell(text.reason());
            return exitUsage;
        }
        ParsedScript parsed = parseKeyScript(*text, fromFile ? LineEnds::layout : LineEnds::typed);
        if (!parsed) {
            messages::tell(fromFile ? "--keys=@" + path + ": " + parsed.reason() : parsed.reason());
            std::fprintf(stderr, "%s\n", tryHelpLine(info.name).c_str());
            return exitUsage;
        }
        script = std::move(*parsed);
    }
    if (Status apart = pathsApart(options, script); !apart) {
        messages::tell(apart.reason());
        return exitUsage;
    }

    outputFailed = false;
    SignalsHandled signalsHandled;
    auto opened = RunOutputs::open(options, info);
    if (!opened) {
        messages::tell(opened.failure().message);
        return opened.failure().exitStatus;
    }
    RunOutputs& outputs = **opened;

    Surroundings surroundings(outputs, std::move(script));
    const std::unique_ptr<Disk> disk = info.wings.makeDisk ? info.wings.makeDisk() : nullptr;
    pc::attachHost(nullptr);
    bios::powerOn();
    outputs.startListening();
    // The progress line would land on the terminal's picture: only without one, or with a window.
    if (outputs.capture() && outputs.speed() == pc::Speed::fast &&
        (!outputs.frontEnd() || options.display == Display::window))
        outputs.capture()->showProgress(info.name);
    activeSoundCard = outputs.soundCard();
    activePngWriter = info.wings.writePng;
    if (info.showsScreen) showShellPrompt(info.name);
    pc::attachHost(&surroundings);
    runtime::attachFileSystem(disk.get());
    pc::setSpeed(outputs.speed());

    int exitCode = runtime::runProgram(mainBlock);

    runtime::attachFileSystem(nullptr);
    surroundings.discardKeys();
    if (!options.screenshot.empty()) saveScreenshot(options.screenshot); // as the program left it
    // Long enough for the card's 5 Hz output stage to settle: the recording and the capture end in
    // silence, not on the level the chip holds after the program silenced it.
    if (outputs.hearsTheCard()) surroundings.playOut(playOutSeconds);
    surroundings.holdLastScreen();
    pc::attachHost(nullptr);
    // An end signal's number decides the status, whatever the exit chain did on the way out (and also
    // when the signal came as the program was ending by itself, or while its last screen was held).
    if (int signal = signals::endRequested()) exitCode = 128 + signal;
    activeSoundCard = nullptr;
    const bool screenLeftOnTerminal = outputs.close([](const std::string& what) { outputFailure(what); });
    activePngWriter = nullptr;
    if (disk && !disk->refusal().empty()) messages::tell(disk->refusal());
    if (info.showsScreen && !screenLeftOnTerminal)
        if (Status printed = printOut(screenAsText(::isatty(STDOUT_FILENO))); !printed)
            outputFailure(printed.reason());
    // Last, once the terminal is the shell's again, so that nothing draws over it.
    if (options.verbose) std::fputs(unmodelledReport(info.name).c_str(), stderr);
    return exitCode == 0 && outputFailed ? exitOutputFailed : exitCode;
}

bool soundCardPlays() {
    return activeSoundCard != nullptr;
}

} // namespace host
