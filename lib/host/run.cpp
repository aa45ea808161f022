#include "host/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <variant>

#include "bios/bios.h"
#include "bios/keyboard.h"
#include "bios/power_on.h"
#include "host/audio.h"
#include "host/front_end.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/png.h"
#include "host/sound_record.h"
#include "host/text_screen_out.h"
#include "host/unmodelled_report.h"
#include "host/video_capture.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2_port.h"
#include "pc/devices/vga.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace host {

namespace {

constexpr double patienceSeconds = 10; // how long a used-up script lets the program wait for a key
constexpr int failedOutputExit = 74;   // EX_IOERR (sysexits.h): an output could not be written

const AudioOutput* activeAudio = nullptr; // the sound card of the run in progress

bool saveScreenshot(const std::string& path) {
    pc::Frame frame;
    pc::renderFrame(pc::vga(), pc::memoryBase(), pc::vga().frameNumber(pc::now()), frame);
    std::string error;
    if (host::writePng(path, frame, &error)) return true;
    std::fprintf(stderr, "screenshot %s\n", error.c_str());
    return false;
}

// The PC's view of its surroundings: the front end, and the key script standing in for a person.
class Surroundings final : public pc::Host {
  public:
    Surroundings(const char* program, FrontEnd* frontEnd, VideoCapture* capture,
                 std::vector<ScriptItem> script, bool scripted)
        : program_(program), frontEnd_(frontEnd), capture_(capture), script_(std::move(script)),
          scripted_(scripted) {}

    void retraceStarted() override {
        if (capture_) capture_->retraceStarted();
        if (!frontEnd_) return;
        frontEnd_->present();
        frontEnd_->pollInput();
    }

    void rasterRestarting() override {
        if (capture_) capture_->rasterRestarting();
    }

    void bell() override {
        if (frontEnd_) frontEnd_->bell();
    }

    void keyboardIdle() override {
        if (frontEnd_) frontEnd_->pollInput();
        if (bios::keysStored() != keysSeen_) { // somebody typed: the script's patience starts again
            keysSeen_ = bios::keysStored();
            idleSince_.reset();
        }
        if (!bios::keyBufferEmpty()) return;
        while (next_ < script_.size()) {
            if (!perform(script_[next_])) return; // a wait holds the script
            ++next_;
            if (!bios::keyBufferEmpty()) {
                keysSeen_ = bios::keysStored();
                return;
            }
        }
        if (!scripted_) return; // a person at the window or terminal takes over
        if (!idleSince_) idleSince_ = pc::now();
        if (pc::secondsFromTicks(pc::now() - *idleSince_) >= patienceSeconds && !gaveUp_) {
            gaveUp_ = true;
            std::fprintf(stderr,
                         "%s: the key script is used up and the program still waits for a key; "
                         "ending it as Ctrl-Break does\n",
                         program_);
            bios::pressCtrlBreak();
        }
    }

  private:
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
            if (!writeFramebufferDump(dump->path, &error)) std::fprintf(stderr, "dump %s\n", error.c_str());
        }
        return true;
    }

    const char* program_;
    FrontEnd* frontEnd_;
    VideoCapture* capture_;
    std::vector<ScriptItem> script_;
    bool scripted_;
    std::size_t next_ = 0;
    std::optional<pc::Ticks> waitUntil_;
    std::optional<pc::Ticks> idleSince_;
    std::uint64_t keysSeen_ = 0;
    bool gaveUp_ = false;
};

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

std::unique_ptr<FrontEnd> openFrontEnd(Display display, const char* program) {
    std::string error;
    if (display == Display::window || display == Display::automatic) {
        if (auto window = openWindow(program, &error)) return window;
        if (display == Display::window) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n", program, error.c_str());
            std::exit(1);
        }
    }
    bool stdoutIsTerminal = ::isatty(STDOUT_FILENO);
    if (display == Display::terminal || (display == Display::automatic && stdoutIsTerminal)) {
        // Said before the terminal is taken over, so that the picture does not cover it.
        if (display == Display::automatic)
            std::fprintf(stderr, "%s: no display (%s); showing the screen in the terminal\n", program,
                         error.c_str());
        if (auto terminal = openTerminal(&error)) return terminal;
        if (display == Display::terminal) {
            std::fprintf(stderr, "%s: cannot use the terminal: %s\n", program, error.c_str());
            std::exit(1);
        }
    }
    if (display == Display::automatic)
        std::fprintf(stderr, "%s: no display and no terminal; running without a screen\n", program);
    return nullptr;
}

} // namespace

int runDosProgram(int argc, char** argv, const ProgramInfo& info, pc::Procedure mainBlock) {
    ParseResult parsed = parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s\n", info.name, parsed.error.c_str(), usageLine(info.name).c_str());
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
    ParsedScript script;
    if (options.keys) {
        script = parseKeyScript(*options.keys);
        if (!script.error.empty()) {
            std::fprintf(stderr, "%s: %s\n%s\n", info.name, script.error.c_str(),
                         usageLine(info.name).c_str());
            return 2;
        }
    }

    std::unique_ptr<Recording> recording;
    if (!options.record.empty()) {
        std::string error;
        recording = Recording::create(options.record, &error);
        if (!recording) {
            std::fprintf(stderr, "%s: cannot record: %s\n", info.name, error.c_str());
            return 1;
        }
    }

    // The sound card only keeps pace with emulated time in realtime; a fast run is heard by nobody (a
    // recording takes the chip's samples whatever the speed). It is looked for before the front end
    // opens, so that a word about it is not drawn over by the terminal's picture.
    bool watched = info.showsScreen && options.display != Display::none;
    bool mayRunInRealtime =
        options.speed ? *options.speed == pc::Speed::realtime : watched || !info.showsScreen;
    std::unique_ptr<AudioOutput> audio;
    if (mayRunInRealtime && options.audio == Audio::automatic) {
        std::string error;
        audio = AudioOutput::open(&error);
        if (!audio)
            std::fprintf(stderr, "%s: no sound card (%s); running silent\n", info.name, error.c_str());
    }

    // Opened before the front end for the same reason; a failure is a failed output (EX_IOERR).
    std::unique_ptr<VideoCapture> capture;
    if (!options.video.empty()) {
        if (!info.showsScreen) {
            std::fprintf(stderr, "%s: --video needs a program that shows a screen\n", info.name);
            return 2;
        }
        std::string error;
        capture = VideoCapture::open(options.video, options.videoSize, info.capturePicture, &error);
        if (!capture) {
            std::fprintf(stderr, "%s: cannot capture video: %s\n", info.name, error.c_str());
            return failedOutputExit;
        }
    }

    std::unique_ptr<FrontEnd> frontEnd = watched ? openFrontEnd(options.display, info.name) : nullptr;
    bool heard = !info.showsScreen && audio;
    pc::Speed speed = options.speed.value_or(frontEnd || heard ? pc::Speed::realtime : pc::Speed::fast);
    if (speed != pc::Speed::realtime) audio.reset();

    // Without a screen nobody can type, so a missing script is a script that is used up at once.
    Surroundings surroundings(info.name, frontEnd.get(), capture.get(), std::move(script.items),
                              options.keys || !frontEnd);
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
    pc::setSpeed(speed);

    int exitCode = runtime::runProgram(mainBlock);

    pc::attachHost(nullptr);
    pc::opl2Port().catchUp(pc::now()); // what the chip played up to the program's last moment
    if (recording) pc::opl2Port().removeListener(recording.get());
    if (audio) pc::opl2Port().removeListener(&audio->sink());
    std::string captureError;
    if (capture) {
        pc::opl2Port().removeListener(capture.get());
        if (!capture->finish(&captureError)) {
            std::fprintf(stderr, "%s: the video capture failed: %s\n", info.name, captureError.c_str());
            if (exitCode == 0) exitCode = failedOutputExit;
        }
    }
    activeAudio = nullptr;
    audio.reset(); // lets the last of it play out
    std::string recordError;
    if (recording && !recording->finish(&recordError))
        std::fprintf(stderr, "%s: the recording is incomplete: %s\n", info.name, recordError.c_str());
    if (!options.screenshot.empty()) saveScreenshot(options.screenshot);
    bool screenLeftOnTerminal = frontEnd && frontEnd->finish();
    if (info.showsScreen && !screenLeftOnTerminal)
        std::fputs(screenAsText(::isatty(STDOUT_FILENO)).c_str(), stdout);
    std::fflush(stdout);
    // Last, once the terminal is the shell's again, so that nothing draws over it.
    if (options.verbose) std::fputs(unmodelledReport(info.name).c_str(), stderr);
    return exitCode;
}

bool soundCardPlays() {
    return activeAudio != nullptr;
}

} // namespace host
