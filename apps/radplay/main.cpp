// radplay: plays a RAD v1 file with the release's player on the emulated PC, to the sound card or
// into a recording. The file is checked before a byte of it reaches the player.
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "command_line.h"
#include "host/run.h"
#include "module_check.h"
#include "module_file.h"
#include "module_title.h"
#include "playback.h"

namespace {

void stopOnSignal(int signal) {
    radplay::stopSignal = signal;
}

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
    const CommandLine commandLine = parseCommandLine(argc, argv);
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "radplay: %s\n%s\n", printable(commandLine.error).c_str(), usageLine().c_str());
        return 2;
    }
    const Settings& s = commandLine.settings;
    if (s.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (s.version) {
        std::printf("radplay %s\n", VYO_VERSION);
        return 0;
    }

    std::vector<std::uint8_t> bytes;
    const std::string file = printable(s.file);
    if (std::string error = readModuleFile(s.file, bytes); !error.empty()) {
        std::fprintf(stderr, "radplay: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    if (auto defect = checkModule(bytes)) {
        std::fprintf(stderr, "radplay: %s: byte %zu: %s\n", file.c_str(), defect->offset,
                     defect->what.c_str());
        return 1;
    }
    if (!s.record.empty() && sameFile(s.record, s.file)) {
        std::fprintf(stderr, "radplay: %s: the recording would overwrite the module itself\n", file.c_str());
        return 1;
    }
    if (std::string title = moduleTitle(bytes); !title.empty()) std::printf("%s\n", title.c_str());
    std::fflush(stdout);

    // Ctrl-C (and a polite kill) end the tune the way its time running out does: the chip silenced, the
    // timer given back, the status line cleared. A signal the shell told us to ignore (a background job
    // without job control, nohup) stays ignored.
    struct sigaction action {
    }, before{};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);

    moduleFile = bytes;
    stopAfterSeconds = s.seconds;
    stopAfterLoops = s.loops;
    recording = !s.record.empty();
    showProgress = ::isatty(STDERR_FILENO);
    host::Options options;
    options.display = host::Display::none;
    options.speed = s.speed;
    options.audio = s.audio;
    options.record = s.record;
    return host::runOnPc(options, {"radplay", "a RAD v1 player", false}, playModule);
}
