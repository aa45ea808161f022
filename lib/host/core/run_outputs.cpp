// Opening a run's outputs in order, and closing them in reverse.
#include "host/core/run_outputs.h"

#include "host/core/messages.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2_port.h"

namespace host {

namespace {

constexpr int exitUsage = 2;      // a presentation the program cannot have
constexpr int exitNoFrontEnd = 1; // the window or terminal asked for by name cannot be had

using OpenedOrRefused = Result<std::unique_ptr<FrontEnd>, Refusal>;

// The front end `display` asks for; with `automatic` the window, else the terminal, else none (a null
// front end), each reason told.
OpenedOrRefused openFrontEnd(Display display, TerminalGraphics graphics, const ProgramInfo& info) {
    const Wings& wings = info.wings;
    std::string windowError, terminalError;
    if (display == Display::window || display == Display::automatic) {
        OpenedFrontEnd window =
            wings.openWindow ? wings.openWindow(info.name) : Failure{"this program was built without it"};
        if (window) return std::move(*window);
        windowError = window.reason();
        if (display == Display::window)
            return Refusal{"cannot open a window: " + windowError, exitNoFrontEnd};
    }
    if (display == Display::terminal || display == Display::automatic) {
        OpenedFrontEnd terminal =
            wings.openTerminal ? wings.openTerminal(graphics) : Failure{"this program was built without it"};
        if (terminal) {
            // Held by the terminal until it is given back, so the picture does not cover it.
            if (display == Display::automatic)
                messages::tell("no window (" + windowError + "); the screen was shown in the terminal");
            return std::move(*terminal);
        }
        terminalError = terminal.reason();
        if (display == Display::terminal)
            return Refusal{"cannot use the terminal: " + terminalError, exitNoFrontEnd};
    }
    messages::tell("no window: " + windowError);
    messages::tell("no terminal: " + terminalError + "; running without a screen");
    return std::unique_ptr<FrontEnd>();
}

} // namespace

Result<std::unique_ptr<RunOutputs>, Refusal> RunOutputs::open(const Options& options,
                                                              const ProgramInfo& info) {
    std::unique_ptr<RunOutputs> outputs(new RunOutputs);
    if (!options.record.empty()) {
        auto recording = Recording::create(options.record);
        if (!recording) return Refusal{"cannot record: " + recording.reason(), exitOutputFailed};
        outputs->recording_ = std::move(*recording);
    }

    // The sound card only keeps pace with emulated time in realtime; a fast run is heard by nobody (a
    // recording takes the chip's samples whatever the speed).
    const bool watched = info.showsScreen && options.display != Display::none;
    const bool mayRunInRealtime =
        options.speed ? *options.speed == pc::Speed::realtime : watched || !info.showsScreen;
    if (mayRunInRealtime && options.audio == Audio::automatic) {
        OpenedSoundCard card = info.wings.openSoundCard ? info.wings.openSoundCard()
                                                        : Failure{"this program was built without one"};
        if (card)
            outputs->soundCard_ = std::move(*card);
        else
            messages::tell("no sound card (" + card.reason() + "); running silent");
    }

    if (!options.video.empty()) {
        if (!info.showsScreen) return Refusal{"--video needs a program that shows a screen", exitUsage};
        if (!info.wings.openCapture)
            return Refusal{"this program was built without video capture", exitUsage};
        OpenedCapture capture = info.wings.openCapture(options.video, options.videoSize, info.capturePicture);
        if (!capture) return Refusal{"cannot capture video: " + capture.reason(), exitOutputFailed};
        outputs->capture_ = std::move(*capture);
    }

    if (watched) {
        OpenedOrRefused frontEnd = openFrontEnd(options.display, options.terminalGraphics, info);
        if (!frontEnd) {
            if (outputs->capture_) outputs->capture_->discard();
            outputs->capture_.reset();
            return frontEnd.failure();
        }
        outputs->frontEnd_ = std::move(*frontEnd);
    }

    // A program that is only heard takes its keys at the terminal it plays to, when it can: a keyboard
    // with nobody watching keeps no pace of its own.
    const bool shown = outputs->frontEnd_ != nullptr;
    if (!info.showsScreen && info.wings.openKeyboard)
        if (OpenedFrontEnd keyboard = info.wings.openKeyboard(); keyboard)
            outputs->frontEnd_ = std::move(*keyboard);

    const bool heard = !info.showsScreen && outputs->soundCard_;
    outputs->speed_ = options.speed.value_or(shown || heard ? pc::Speed::realtime : pc::Speed::fast);
    if (outputs->speed_ != pc::Speed::realtime) outputs->soundCard_.reset();
    return outputs;
}

RunOutputs::~RunOutputs() {
    stopListening();
    if (frontEnd_) frontEnd_->finish();
    frontEnd_.reset();
    if (capture_) (void)capture_->finish();
    capture_.reset();
    soundCard_.reset();
    if (recording_) (void)recording_->finish();
}

void RunOutputs::startListening() {
    if (recording_) pc::opl2Port().addListener(recording_.get());
    if (soundCard_) pc::opl2Port().addListener(&soundCard_->sink());
    if (capture_) pc::opl2Port().addListener(capture_.get());
    listening_ = true;
}

void RunOutputs::stopListening() {
    if (!listening_) return;
    listening_ = false;
    pc::opl2Port().catchUp(pc::now()); // what the chip played up to the program's last moment
    if (recording_) pc::opl2Port().removeListener(recording_.get());
    if (soundCard_) pc::opl2Port().removeListener(&soundCard_->sink());
    if (capture_) pc::opl2Port().removeListener(capture_.get());
}

bool RunOutputs::close(void (*failed)(const std::string& what)) {
    stopListening();
    const bool screenLeftOnTerminal = frontEnd_ && frontEnd_->finish(); // lets held messages out
    frontEnd_.reset();
    if (capture_)
        if (Status done = capture_->finish(); !done) failed("the video capture failed: " + done.reason());
    capture_.reset();
    soundCard_.reset(); // lets the last of it play out
    if (recording_)
        if (Status done = recording_->finish(); !done)
            failed("the recording is incomplete: " + done.reason());
    recording_.reset();
    return screenLeftOnTerminal;
}

} // namespace host
