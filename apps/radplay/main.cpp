// radplay: plays a RAD v1 file with the release's player on the emulated PC, to the sound card or
// into a recording. The file is checked before a byte of it reaches the player.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "command_line.h"
#include "host/audio/audio.h"
#include "host/core/messages.h"
#include "host/core/run.h"
#include "host/core/standard_output.h"
#include "module_check.h"
#include "module_file.h"
#include "module_title.h"
#include "pass_length.h"
#include "playback.h"
#include "recording_length.h"

namespace {

// Whether two paths name one file, as cp asks before it copies a file onto itself.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

int main(int argc, char** argv) {
    using namespace radplay;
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

    const host::Result<std::vector<std::uint8_t>> bytes = readModuleFile(s.file);
    if (!bytes) {
        host::messages::tell(s.file + ": " + bytes.reason());
        return 1;
    }
    if (auto checked = checkModule(*bytes); !checked) {
        host::messages::tell(s.file + ": byte " + std::to_string(checked.failure().offset) + ": " +
                             checked.failure().what);
        return 1;
    }
    if (!s.host.record.empty() && sameFile(s.host.record, s.file)) {
        host::messages::tell(s.file + ": the recording would overwrite the module itself");
        return 1;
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
            host::messages::tell(s.file + ": " + fits.reason());
            return 1;
        }
    // The title is all radplay prints on stdout; when it cannot be written, nothing is played.
    if (std::string title = moduleTitle(*bytes); !title.empty())
        if (host::Status printed = host::printOut(title + "\n"); !printed) {
            host::messages::tell(printed.reason());
            return host::exitOutputFailed;
        }

    // Ctrl-C (and a polite kill) end the tune through the program's exit chain, as its time running out
    // does: the chip silenced, the timer given back, the status line cleared; Ctrl-Z pauses it.
    return host::runOnPc(s.host,
                         {.name = "radplay",
                          .description = "a RAD v1 player",
                          .showsScreen = false,
                          .wings = {.openSoundCard = host::openSoundCard}},
                         playModule);
}
