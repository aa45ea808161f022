// radplay's command line: the files to play, when to stop, and how the PC is heard.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/options.h"

namespace radplay {

struct Settings {
    std::vector<std::string> files; // played one after another; only one with --record
    std::optional<double> seconds;  // --seconds=N: stop after N seconds
    std::optional<int> loops;       // --loops=N: stop when the order list has looped N times
    // How the PC is heard: --record, --audio and --speed as the host takes them (speed unset: realtime
    // when the sound card plays, else fast); --help and --version. Nothing is shown.
    host::Options host;
};

// The settings, or what is wrong with the command line.
host::Result<Settings> parseCommandLine(int argc, char** argv);
std::string usageLine();
std::string helpText();

} // namespace radplay
