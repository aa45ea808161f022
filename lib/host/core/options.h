// The host options both programs take. They set how the emulated PC is presented, never what the
// program does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/core/result.h"
#include "host/core/video_size.h"
#include "pc/machine.h"

namespace host {

enum class Display { automatic, window, terminal, none };
enum class Audio { automatic, none };
// How the terminal shows pictures: `automatic` asks the terminal (pixels for the graphics modes where it
// shows them, text as characters), the others choose by hand (a pixel protocol then draws text too).
enum class TerminalGraphics { automatic, kitty, sixel, blocks };

struct Options {
    Display display = Display::automatic;
    std::optional<pc::Speed> speed; // unset: realtime, except fast with no display
    Audio audio = Audio::automatic;
    TerminalGraphics terminalGraphics = TerminalGraphics::automatic;
    std::string record;
    std::optional<std::string> keys;
    std::string screenshot;
    std::string video;                  // a capture of the run (.mkv or .mp4)
    std::optional<VideoSize> videoSize; // unset: the picture's own size (.mkv), 1280 x 960 (.mp4)
    bool verbose = false;               // at the end, what the program touched that the PC does not model
    bool help = false;
    bool version = false;
};

// The options, or what is wrong with the command line (the option named).
using ParseResult = Result<Options>;

ParseResult parseOptions(int argc, char** argv);

// Walks a command line as Linux programs take it: `--name=value` and `--name value` alike, flags alone.
// A missing or empty value is an error naming the option.
class ArgumentReader {
  public:
    ArgumentReader(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool done() const { return next_ >= argc_; }
    // Moves to the next argument and gives it.
    std::string_view advance() { return current_ = argv_[next_++]; }
    // Whether the argument is `name` alone.
    bool flag(std::string_view name) const { return current_ == name; }
    // Whether the argument is option `name` with a value; the value in `value` (the next argument for
    // `--name value`). When it is, but the value is missing or empty, status() says so.
    bool value(std::string_view name, std::string& value);
    const Status& status() const { return status_; }
    // What to say of an option whose value will not do: that it is missing, when it is, else `why`.
    std::string refusal(std::string why) const { return status_ ? why : status_.reason(); }

  private:
    int argc_;
    char** argv_;
    int next_ = 1;
    std::string_view current_;
    Status status_;
};

// A number from the command line or a key script within [low, high] (NaN and infinities never are).
std::optional<double> numberWithin(std::string_view text, double low, double high);
// The longest time an option or a key script may ask for, in seconds: a day.
inline constexpr double longestSeconds = 86400;

// The values of --speed and --audio, as every program's command line takes them; nullopt for others.
std::optional<pc::Speed> speedNamed(std::string_view value);
std::optional<Audio> audioNamed(std::string_view value);
// What the programs say of their command line, as GNU programs do: the usage line heading --help, the
// line after an error's one line that points to --help, and --version's text.
std::string usageLine(const char* program);
std::string tryHelpLine(const char* program);
std::string helpText(const char* program, const char* description);
std::string versionText(const char* program);

} // namespace host
