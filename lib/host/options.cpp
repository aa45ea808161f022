/*
 * Turns a command line into an Options value, and supplies the usage and help texts that describe
 * it. parseOptions goes through the arguments once, left to right; takeValue splits those of the
 * form name=value, and the value is then converted or checked according to the option. The first
 * argument that cannot be accepted ends the parse with a message in the result, next to the
 * options read so far. When an option is repeated, the last one counts. No files are opened here:
 * paths are only stored.
 */
#include "host/options.h"

#include <charconv>
#include <string_view>

#include "host/video_capture.h"

namespace host {

namespace {

// The '=' must follow the name directly, which keeps options with a common beginning apart: for
// "--video-size=640x480" and the name "--video", the next character is '-', so the answer is
// false. The length is compared before that character is read. An empty value, as in "--record=",
// is accepted, and `value` is left alone when the answer is false.
bool takeValue(std::string_view arg, std::string_view name, std::string& value) {
    if (arg.substr(0, name.size()) != name || arg.size() == name.size() || arg[name.size()] != '=')
        return false;
    value = std::string(arg.substr(name.size() + 1));
    return true;
}

// WxH, each an even number from 16 to 8192 (H.264's 4:2:0 halves both).
std::optional<VideoSize> videoSizeNamed(std::string_view value) {
    VideoSize size;
    const char* end = value.data() + value.size();
    auto [afterWidth, widthError] = std::from_chars(value.data(), end, size.width);
    // For "640x480" the number stops at the 'x'. The test against `end` comes before the
    // dereference, because "640" alone leaves nothing to read there.
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') return std::nullopt;
    auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, size.height);
    // The height must use up the rest of the text, so "640x480p" is refused, as is a number too
    // large for an int.
    if (heightError != std::errc() || afterHeight != end) return std::nullopt;
    // A minus sign gets through from_chars, and this range check is what turns negative sizes
    // away.
    for (int side : {size.width, size.height})
        if (side < 16 || side > 8192 || side % 2 != 0) return std::nullopt;
    return size;
}

} // namespace

// The match is exact, including case. nullopt leaves the wording of the error to the caller.
std::optional<pc::Speed> speedNamed(std::string_view value) {
    if (value == "realtime") return pc::Speed::realtime;
    if (value == "fast") return pc::Speed::fast;
    return std::nullopt;
}

std::optional<Audio> audioNamed(std::string_view value) {
    if (value == "auto") return Audio::automatic;
    if (value == "none") return Audio::none;
    return std::nullopt;
}

ParseResult parseOptions(int argc, char** argv) {
    ParseResult result;
    // A reference into the result, so that the successful return at the end carries everything set
    // through it; the error returns copy it.
    Options& o = result.options;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string value;
        // Does not end the parse: a bad argument after --help still produces an error.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (takeValue(arg, "--display", value)) {
            if (value == "window")
                o.display = Display::window;
            else if (value == "terminal")
                o.display = Display::terminal;
            else if (value == "none")
                o.display = Display::none;
            else if (value == "auto")
                o.display = Display::automatic;
            else
                return {o, "--display takes window, terminal or none, not '" + value + "'"};
        } else if (takeValue(arg, "--speed", value)) {
            // Stored as an optional, so that a speed nobody asked for stays distinct from an
            // explicit "realtime".
            o.speed = speedNamed(value);
            if (!o.speed) return {o, "--speed takes realtime or fast, not '" + value + "'"};
        } else if (takeValue(arg, "--audio", value)) {
            // Goes through a local because Options holds a plain Audio, which keeps its default
            // unless the value is good.
            std::optional<Audio> audio = audioNamed(value);
            if (!audio) return {o, "--audio takes auto or none, not '" + value + "'"};
            o.audio = *audio;
        } else if (takeValue(arg, "--record", value)) {
            o.record = value;
        } else if (takeValue(arg, "--keys", value)) {
            // The optional makes "--keys=", an empty script, different from no --keys at all; the
            // plain string for --record cannot tell these apart.
            o.keys = value;
        } else if (takeValue(arg, "--screenshot", value)) {
            o.screenshot = value;
        } else if (takeValue(arg, "--video", value)) {
            // Only whether the name has a known format matters here; the path itself is what is
            // kept.
            if (!videoFormatOf(value))
                return {o, "--video takes a file ending in .mkv or .mp4, not '" + value + "'"};
            o.video = value;
        } else if (takeValue(arg, "--video-size", value)) {
            o.videoSize = videoSizeNamed(value);
            if (!o.videoSize)
                return {o, "--video-size takes WxH, even numbers from 16 to 8192, not '" + value + "'"};
        } else {
            // Also reached by a value option without its '=', so "--speed fast" fails at
            // "--speed".
            return {o, "unknown option '" + std::string(arg) + "'"};
        }
    }
    return result;
}

std::string usageLine(const char* program) {
    // Starting with a std::string makes each + a concatenation; two plain character pointers could
    // not be added.
    return std::string("usage: ") + program +
           " [--display=window|terminal|none] [--speed=realtime|fast] [--audio=auto|none] [--record=FILE.wav]"
           " [--keys=SCRIPT] [--screenshot=FILE.png]"
           " [--video=FILE.mkv|FILE.mp4] [--video-size=WxH] [--verbose] [--help] [--version]";
}

// `description` is set in the middle of a sentence, after the program's name and before a comma,
// so it should be a phrase without a full stop. A new option needs an entry both here and in
// usageLine, whose text opens this one.
std::string helpText(const char* program, const char* description) {
    return usageLine(program) + "\n\n" + program + ": " + description +
           ", running on an emulated PC with a VGA and an AdLib card.\n"
           "\n"
           "  --display=window|terminal|none  where the screen is shown (default: a window when a display "
           "is\n"
           "                                  there, else the terminal when stdout is one, else none)\n"
           "  --speed=realtime|fast           realtime keeps the wall clock; fast runs as fast as it can\n"
           "                                  (default: realtime, fast with --display=none)\n"
           "  --audio=auto|none               the sound card when there is one, or silence\n"
           "  --record=FILE.wav               also write everything the FM chip plays, 16-bit PCM\n"
           "  --keys=SCRIPT                   type keys as a person would: characters stand for themselves;\n"
           "                                  <Enter> <Esc> <Backspace> <Tab> <Up> <Down> <Left> <Right>\n"
           "                                  <F1>...<F10> <Ctrl-Break> name keys, << is a <; <wait:S> lets "
           "S\n"
           "                                  emulated seconds pass, <shot:FILE.png> saves the screen,\n"
           "                                  <dump:FILE> writes the text framebuffer\n"
           "  --screenshot=FILE.png           the screen as shown when the program ends\n"
           "  --video=FILE.mkv|FILE.mp4       capture every frame shown and the sound, timed by the\n"
           "                                  emulated clock: .mkv lossless (FFV1 at the picture's own\n"
           "                                  size, FLAC), .mp4 for sharing (H.264 1280x960, AAC)\n"
           "  --video-size=WxH                the capture's frame size, scaled sharp to 4:3\n"
           "  --verbose                       at the end, say on stderr what the program touched that\n"
           "                                  this PC does not model (a port nobody answers, a timer\n"
           "                                  channel, a BIOS function), each once with how often\n"
           "  --help, --version\n"
           "\n"
           "The exit code is the program's own; 74 when the video capture cannot be written.\n";
}

} // namespace host
