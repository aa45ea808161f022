// radplay's command line: the file to play, when to stop, and how the PC is heard.
#pragma once

#include <optional>
#include <string>

#include "host/options.h"

namespace radplay {

struct Settings {
    std::string file;
    std::string record;            // --record=OUT.wav; empty: no recording
    std::optional<double> seconds; // --seconds=N: stop after N seconds
    std::optional<int> loops;      // --loops=N: stop when the order list has looped N times
    host::Audio audio = host::Audio::automatic;
    std::optional<pc::Speed> speed; // unset: realtime when the sound card plays, else fast
    bool help = false;
    bool version = false;
};

struct CommandLine {
    Settings settings;
    std::string error; // empty when the command line was good
};

CommandLine parseCommandLine(int argc, char** argv);
std::string usageLine();
std::string helpText();

} // namespace radplay
