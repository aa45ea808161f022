// radplay: plays RAD v1 files one after another with the release's player on the emulated PC, to the
// sound card or into a recording. Each file is checked before a byte of it reaches the player.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>

#include "command_line.h"
#include "host/audio/audio.h"
#include "host/core/messages.h"
#include "host/core/run.h"
#include "host/core/same_file.h"
#include "host/core/standard_output.h"
#include "host/terminal/terminal_keyboard.h"
#include "module_check.h"
#include "module_file.h"
#include "module_title.h"
#include "music/rad_format.h"
#include "pass_length.h"
#include "playback.h"
#include "recording_length.h"

namespace {

using namespace radplay;

// The sound card opened before the first file, to know whether there is one to play to: the first run
// takes it, and each run after it opens its own.
host::OpenedSoundCard firstCard = host::Failure{};
bool firstCardWaits = false;

host::OpenedSoundCard takeSoundCard() {
    if (!std::exchange(firstCardWaits, false)) return host::openSoundCard();
    return std::exchange(firstCard, host::Failure{});
}

// The terminal's keys, when the run can have them; the program reads its keys only then.
host::OpenedFrontEnd openKeyboard() {
    host::OpenedFrontEnd keyboard = host::openTerminalKeyboard();
    readKeys = keyboard.ok();
    return keyboard;
}

// Opens the sound card for the first run, or says why none will play: --audio=none, --speed=fast (the
// card keeps only realtime's pace), or none to be had. Empty when one will.
std::string openFirstSoundCard(const host::Options& options) {
    if (options.audio == host::Audio::none) return "--audio=none";
    if (options.speed == pc::Speed::fast) return "--speed=fast";
    firstCard = host::openSoundCard();
    firstCardWaits = true;
    return firstCard ? "" : "no sound card (" + firstCard.reason() + ")";
}

struct Outcome {
    int status;
    bool refused; // the file was not played, and the next one may be
};

// One file read, checked and played, or only checked when there is nothing to play to.
Outcome playFile(const std::string& file, const Settings& s, bool checkOnly) {
    const host::Result<std::vector<std::uint8_t>> bytes = readModuleFile(file);
    if (!bytes) {
        host::messages::tell(file + ": " + bytes.reason());
        return {1, true};
    }
    if (auto checked = checkModule(*bytes); !checked) {
        host::messages::tell(file + ": byte " + std::to_string(checked.failure().offset) + ": " +
                             checked.failure().what);
        return {1, true};
    }
    if (std::optional<std::size_t> at = signatureDiffersAt(*bytes))
        host::messages::tell(file + ": byte " + std::to_string(*at) + ": not the whole signature \"" +
                             music::radSignature + "\"; it plays, as the player reads only \"RAD \"");
    if (!s.host.record.empty() && host::namesSameFile(s.host.record, file)) {
        host::messages::tell(file + ": the recording would overwrite the module itself");
        return {1, true};
    }
    moduleFile = *bytes;
    stopAfterSeconds = s.seconds;
    stopAfterLoops = s.loops;
    recording = !s.host.record.empty();
    showProgress = ::isatty(STDERR_FILENO);
    passLength = pc::Ticks(passTicks(*bytes, 1)) * tickLength(*bytes);
    // When a recording ends does not depend on whether the sound card plays too.
    if (recording)
        if (host::Status fits = recordingFits(*bytes, s.seconds, passesToPlay(false)); !fits) {
            host::messages::tell(file + ": " + fits.reason());
            return {1, true};
        }
    // The title is all radplay prints on stdout; when it cannot be written, nothing is played.
    if (std::string title = moduleTitle(*bytes); !title.empty())
        if (host::Status printed = host::printOut(title + "\n"); !printed) {
            host::messages::tell(printed.reason());
            return {host::exitOutputFailed, false};
        }
    if (checkOnly) return {0, false};

    // Ctrl-C (and a polite kill) end the tune through the program's exit chain, as its time running out
    // does: the chip silenced, the timer given back, the status line left as it stood; Ctrl-Z pauses it.
    readKeys = false;
    return {host::runOnPc(s.host,
                          {.name = "radplay",
                           .description = "a RAD v1 player",
                           .showsScreen = false,
                           .wings = {.openSoundCard = takeSoundCard, .openKeyboard = openKeyboard}},
                          playModule),
            false};
}

// The files in turn. A refused file is told and the next one plays, and the status is then 1; the first
// run that ends otherwise than by playing through (a signal, a recording not written) ends the list with
// its status, and q ends it with the status the list had so far.
int playFiles(const Settings& s) {
    const std::string noSoundCard = openFirstSoundCard(s.host);
    const bool checkOnly = s.host.record.empty() && !noSoundCard.empty();
    int status = 0;
    std::string checked;
    for (const std::string& file : s.files) {
        const Outcome outcome = playFile(file, s, checkOnly);
        if (outcome.refused) {
            if (status == 0) status = outcome.status;
            continue;
        }
        if (outcome.status != 0) return outcome.status;
        if (checkOnly) checked += (checked.empty() ? "" : ", ") + file;
        if (quitAsked) break;
    }
    if (!checked.empty())
        host::messages::tell(noSoundCard + " and no --record: " + checked + " checked, nothing played");
    return status;
}

} // namespace

int main(int argc, char** argv) {
    host::messages::setProgramName("radplay");
    const host::Result<Settings> commandLine = parseCommandLine(argc, argv);
    if (!commandLine) {
        host::messages::tell(commandLine.reason());
        std::fprintf(stderr, "%s\n", host::tryHelpLine("radplay").c_str());
        return 2;
    }
    const Settings& s = *commandLine;
    if (s.host.help) return host::printOnly(helpText());
    if (s.host.version) return host::printOnly(host::versionText("radplay"));
    const int status = playFiles(s);
    firstCard = host::Failure{}; // closed while the audio system is still there, not among the statics
    return status;
}
