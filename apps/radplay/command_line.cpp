// Options as `--name=value` or `--name value`; `--` ends them, so that a file named like an option
// can still be played.
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace radplay {

namespace {

constexpr std::string_view valueOptions[] = {"--record", "--seconds", "--loops", "--audio", "--speed"};

std::optional<double> positiveNumber(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<int> positiveCount(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// One option with its value; the error, or empty.
std::string apply(Settings& s, std::string_view name, const std::string& value) {
    if (name == "--record") {
        if (value.empty()) return "--record needs a file name";
        s.record = value;
    } else if (name == "--seconds") {
        s.seconds = positiveNumber(value);
        if (!s.seconds) return "--seconds takes a number of seconds above 0, not '" + value + "'";
    } else if (name == "--loops") {
        s.loops = positiveCount(value);
        if (!s.loops) return "--loops takes a whole number above 0, not '" + value + "'";
    } else if (name == "--audio") {
        std::optional<host::Audio> audio = host::audioNamed(value);
        if (!audio) return "--audio takes auto or none, not '" + value + "'";
        s.audio = *audio;
    } else if (name == "--speed") {
        s.speed = host::speedNamed(value);
        if (!s.speed) return "--speed takes realtime or fast, not '" + value + "'";
    }
    return {};
}

} // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine result;
    Settings& s = result.settings;
    auto fail = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!s.file.empty()) return fail("one file at a time, not also '" + std::string(arg) + "'");
            s.file = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            s.help = true;
        } else if (arg == "--version") {
            s.version = true;
        } else {
            std::string_view name = arg.substr(0, arg.find('='));
            bool known = false;
            for (std::string_view option : valueOptions) known = known || name == option;
            if (!known) return fail("unknown option '" + std::string(arg) + "'");
            std::string value;
            if (name.size() < arg.size()) {
                value = arg.substr(name.size() + 1);
            } else {
                if (i + 1 == argc) return fail(std::string(name) + " needs a value");
                value = argv[++i];
            }
            if (std::string error = apply(s, name, value); !error.empty()) return fail(error);
        }
    }
    if (s.file.empty() && !s.help && !s.version) return fail("which file? give the RAD module to play");
    return result;
}

std::string usageLine() {
    return "usage: radplay FILE.rad [--record=OUT.wav] [--seconds=N] [--loops=N] [--audio=auto|none]"
           " [--speed=realtime|fast] [--help] [--version]";
}

std::string helpText() {
    return usageLine() +
           "\n\n"
           "radplay: plays a Reality AdLib Tracker module (RAD version 1) with the VyO release's own "
           "player,\n"
           "in the timer interrupt of an emulated PC with an AdLib card, as the release's programs play\n"
           "their tunes. The file is checked first; a module that would lead the player outside it is\n"
           "refused with what is wrong and where.\n"
           "\n"
           "  --record=OUT.wav        also write what the FM chip plays, 16-bit PCM at 49,716 Hz\n"
           "  --seconds=N             stop after N seconds (a fraction is fine)\n"
           "  --loops=N               stop when the order list has looped N times (a loop: playback\n"
           "                          goes back to a position it has already played); default: once\n"
           "                          when recording or silent, endless on the sound card, and no\n"
           "                          limit when --seconds is given\n"
           "  --audio=auto|none       the sound card when there is one, or silence\n"
           "  --speed=realtime|fast   realtime keeps the wall clock; fast runs as fast as it can\n"
           "                          (default: realtime when the sound card plays, else fast)\n"
           "  --help, --version\n"
           "\n"
           "While it plays to a terminal, it shows the order position, pattern, line and time.\n"
           "Ctrl-C stops it (exit code 130). Exit codes: 0 played, 1 the file was refused or could not\n"
           "be read, 2 a bad command line.\n";
}

} // namespace radplay
