// Running a DOS program on the emulated PC: the command line, the front end, the sound card and
// recording, the key script and the person's keys, the process's signals, and the end of the run.
#include "host/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <variant>

#include "bios/bios.h"
#include "bios/keyboard.h"
#include "bios/power_on.h"
#include "host/audio.h"
#include "host/files/linux_file_system.h"
#include "host/front_end.h"
#include "host/key_queue.h"
#include "host/key_script.h"
#include "host/messages.h"
#include "host/options.h"
#include "host/png.h"
#include "host/signals.h"
#include "host/sound_record.h"
#include "host/text_screen_out.h"
#include "host/unmodelled_report.h"
#include "host/video_capture.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2_port.h"
#include "pc/devices/vga.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"
#include "runtime/file_system.h"
#include "runtime/runtime.h"

namespace host {

namespace {

constexpr double patienceSeconds = 10; // how long a used-up script lets the program wait for a key
constexpr int exitOutputFailed = 74;   // EX_IOERR: an output the person asked for could not be written

const AudioOutput* activeAudio = nullptr; // the sound card of the run in progress
bool outputFailed = false; // a screenshot, dump, recording or video of this run was not written

void outputFailure(const std::string& what) {
    messages::tell(what);
    outputFailed = true;
}

void saveScreenshot(const std::string& path) {
    pc::Frame frame;
    pc::renderFrame(pc::vga(), pc::memoryBase(), pc::vga().frameNumber(pc::now()), frame);
    std::string error;
    if (!host::writePng(path, frame, &error)) outputFailure("cannot save the screenshot: " + error);
}

// The PC's view of its surroundings: the front end with the person at it, the key script standing in
// for a person, and the signals the process gets.
class Surroundings final : public pc::Host {
  public:
    Surroundings(FrontEnd* frontEnd, AudioOutput* audio, VideoCapture* capture,
                 std::vector<ScriptItem> script)
        : frontEnd_(frontEnd), audio_(audio), capture_(capture), script_(std::move(script)) {}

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
            if (frontEnd_) frontEnd_->suspend();
            if (audio_) audio_->pause(true);
            signals::stopProcess();
            resume();
        } else if (signals::takeContinued()) { // stopped from outside, where nobody gave anything back
            resume();
        }
        if (int signal = signals::endRequested(); signal && !ending_) {
            // Ended as a halt ends it: the program's exit chain puts the timer and the chip back.
            ending_ = true;
            keys_.discard();
            runtime::halt(128 + signal);
        }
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
        } else if (std::holds_alternative<PressCtrlBreak>(item)) {
            bios::pressCtrlBreak();
        } else if (auto* wait = std::get_if<Wait>(&item)) {
            if (!waitUntil_) waitUntil_ = pc::now() + pc::ticksFromSeconds(wait->seconds);
            if (pc::now() < *waitUntil_) return false;
            waitUntil_.reset();
        } else if (auto* shot = std::get_if<Shot>(&item)) {
            saveScreenshot(shot->path);
        } else if (auto* dump = std::get_if<Dump>(&item)) {
            std::string error;
            if (!writeFramebufferDump(dump->path, &error)) outputFailure("cannot write the dump: " + error);
        }
        return true;
    }

    FrontEnd* frontEnd_;
    AudioOutput* audio_;
    VideoCapture* capture_;
    std::vector<ScriptItem> script_;
    KeyQueue keys_;
    std::size_t next_ = 0;
    std::optional<pc::Ticks> waitUntil_;
    std::optional<pc::Ticks> idleSince_;
    bool gaveUp_ = false;
    bool ending_ = false; // an end signal has halted the program; its exit chain runs undisturbed
};

// The contents of a key script file; nullopt, with a message, when it cannot be read.
std::optional<std::string> readScriptFile(const std::string& path) {
    auto refuse = [&](const char* why) -> std::optional<std::string> {
        messages::tell("--keys=@" + path + ": cannot read the key script: " + why);
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return refuse(std::strerror(error));
        }
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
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

std::unique_ptr<FrontEnd> openFrontEnd(Display display, const char* title) {
    std::string windowError, terminalError;
    if (display == Display::window || display == Display::automatic) {
        if (auto window = openWindow(title, &windowError)) return window;
        if (display == Display::window) {
            messages::tell("cannot open a window: " + windowError);
            std::exit(1);
        }
    }
    if (display == Display::terminal || display == Display::automatic) {
        if (auto terminal = openTerminal(&terminalError)) {
            // Held by the terminal until it is given back, so the picture does not cover it.
            if (display == Display::automatic)
                messages::tell("no window (" + windowError + "); the screen was shown in the terminal");
            return terminal;
        }
        if (display == Display::terminal) {
            messages::tell("cannot use the terminal: " + terminalError);
            std::exit(1);
        }
    }
    messages::tell("no window: " + windowError);
    messages::tell("no terminal: " + terminalError + "; running without a screen");
    return nullptr;
}

} // namespace

int runDosProgram(int argc, char** argv, const ProgramInfo& info, pc::Procedure mainBlock) {
    messages::setProgramName(info.name);
    ParseResult parsed = parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        messages::tell(parsed.error);
        std::fprintf(stderr, "%s\n", usageLine(info.name).c_str());
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(helpText(info.name, info.description).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", info.name, VYO_VERSION);
        return 0;
    }
    return runOnPc(options, info, mainBlock);
}

int runOnPc(const Options& options, const ProgramInfo& info, pc::Procedure mainBlock) {
    messages::setProgramName(info.name);
    ParsedScript script;
    if (options.keys) {
        // --keys=@FILE: the script is the file's, where line ends only lay it out (Enter is <Enter>).
        const bool fromFile = options.keys->starts_with('@');
        const std::string path = fromFile ? options.keys->substr(1) : std::string();
        std::optional<std::string> text = fromFile ? readScriptFile(path) : options.keys;
        if (!text) return 2;
        script = parseKeyScript(*text, fromFile ? LineEnds::layout : LineEnds::typed);
        if (!script.error.empty()) {
            messages::tell(fromFile ? "--keys=@" + path + ": " + script.error : script.error);
            std::fprintf(stderr, "%s\n", usageLine(info.name).c_str());
            return 2;
        }
    }

    outputFailed = false;
    std::unique_ptr<Recording> recording;
    if (!options.record.empty()) {
        std::string error;
        recording = Recording::create(options.record, &error);
        if (!recording) {
            messages::tell("cannot record: " + error);
            return exitOutputFailed;
        }
    }

    // The sound card only keeps pace with emulated time in realtime; a fast run is heard by nobody (a
    // recording takes the chip's samples whatever the speed).
    bool watched = info.showsScreen && options.display != Display::none;
    bool mayRunInRealtime =
        options.speed ? *options.speed == pc::Speed::realtime : watched || !info.showsScreen;
    std::unique_ptr<AudioOutput> audio;
    if (mayRunInRealtime && options.audio == Audio::automatic) {
        std::string error;
        audio = AudioOutput::open(&error);
        if (!audio) messages::tell("no sound card (" + error + "); running silent");
    }

    // Opened before the front end, like the sound card, so that a word about it is not drawn over.
    std::unique_ptr<VideoCapture> capture;
    if (!options.video.empty()) {
        if (!info.showsScreen) {
            messages::tell("--video needs a program that shows a screen");
            return 2;
        }
        std::string error;
        capture = VideoCapture::open(options.video, options.videoSize, info.capturePicture, &error);
        if (!capture) {
            messages::tell("cannot capture video: " + error);
            return exitOutputFailed;
        }
    }

    signals::install();
    std::unique_ptr<FrontEnd> frontEnd = watched ? openFrontEnd(options.display, info.name) : nullptr;
    bool heard = !info.showsScreen && audio;
    pc::Speed speed = options.speed.value_or(frontEnd || heard ? pc::Speed::realtime : pc::Speed::fast);
    if (speed != pc::Speed::realtime) audio.reset();

    Surroundings surroundings(frontEnd.get(), audio.get(), capture.get(), std::move(script.items));
    LinuxFileSystem files;
    pc::attachHost(nullptr);
    bios::powerOn();
    if (recording) pc::opl2Port().addListener(recording.get());
    if (audio) pc::opl2Port().addListener(&audio->sink());
    if (capture) {
        pc::opl2Port().addListener(capture.get());
        // The progress line would land on the terminal's picture: only without one, or with a window.
        if (speed == pc::Speed::fast && (!frontEnd || options.display == Display::window))
            capture->showProgress(info.name);
    }
    activeAudio = audio.get();
    if (info.showsScreen) showShellPrompt(info.name);
    pc::attachHost(&surroundings);
    runtime::attachFileSystem(&files);
    pc::setSpeed(speed);

    int exitCode = runtime::runProgram(mainBlock);
    // An end signal's number decides the status, whatever the exit chain did on the way out (and also
    // when the signal came as the program was ending by itself).
    if (int signal = signals::endRequested()) exitCode = 128 + signal;

    pc::attachHost(nullptr);
    runtime::attachFileSystem(nullptr);
    surroundings.discardKeys();
    pc::opl2Port().catchUp(pc::now()); // what the chip played up to the program's last moment
    if (recording) pc::opl2Port().removeListener(recording.get());
    if (audio) pc::opl2Port().removeListener(&audio->sink());
    std::string captureError;
    if (capture) {
        pc::opl2Port().removeListener(capture.get());
        if (!capture->finish(&captureError)) outputFailure("the video capture failed: " + captureError);
    }
    activeAudio = nullptr;
    audio.reset(); // lets the last of it play out
    std::string recordError;
    if (recording && !recording->finish(&recordError))
        outputFailure("the recording is incomplete: " + recordError);
    if (!options.screenshot.empty()) saveScreenshot(options.screenshot);
    if (const std::string& refusal = files.refusal(); !refusal.empty()) messages::tell(refusal);
    bool screenLeftOnTerminal = frontEnd && frontEnd->finish(); // lets held messages out
    frontEnd.reset();
    signals::remove();
    if (info.showsScreen && !screenLeftOnTerminal)
        std::fputs(screenAsText(::isatty(STDOUT_FILENO)).c_str(), stdout);
    std::fflush(stdout);
    // Last, once the terminal is the shell's again, so that nothing draws over it.
    if (options.verbose) std::fputs(unmodelledReport(info.name).c_str(), stderr);
    return exitCode == 0 && outputFailed ? exitOutputFailed : exitCode;
}

bool soundCardPlays() {
    return activeAudio != nullptr;
}

} // namespace host
