// The host options both programs take. They set how the emulated PC is presented, never what the
// program does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/video_size.h"
#include "pc/machine.h"

namespace host {

enum class Display { automatic, window, terminal, none };
enum class Audio { automatic, none };

struct Options {
    Display display = Display::automatic;
    std::optional<pc::Speed> speed; // unset: realtime, except fast with no display
    Audio audio = Audio::automatic;
    std::string record;
    std::optional<std::string> keys;
    std::string screenshot;
    std::string video;                  // a capture of the run (.mkv or .mp4)
    std::optional<VideoSize> videoSize; // unset: the picture's own size (.mkv), 1280 x 960 (.mp4)
    bool verbose = false;               // at the end, what the program touched that the PC does not model
    bool help = false;
    bool version = false;
};

struct ParseResult {
    Options options;
    std::string error; // empty when the command line was good
};

ParseResult parseOptions(int argc, char** argv);

// The values of --speed and --audio, as every program's command line takes them; nullopt for others.
std::optional<pc::Speed> speedNamed(std::string_view value);
std::optional<Audio> audioNamed(std::string_view value);
std::string usageLine(const char* program);
std::string helpText(const char* program, const char* description);

} // namespace host
