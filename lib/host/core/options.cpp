// The host options' reader: the command line both programs take, and the numbers and names in it.
#include "host/core/options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "host/core/capture.h"

namespace host {

// Reads the command line into an Options, one argument at a time, and writes the texts that
// explain it. The reader holds the current argument and the index of the next one, which value()
// also consumes when an option's value stands apart. A true result from value() means only that
// the name matched: a missing or empty value is left in the status, which parseOptions picks up
// through refusal() or at the end of each round. Small converters turn names, numbers and sizes
// into typed values and give nullopt for what they do not take. The first fault ends the parse.
bool ArgumentReader::value(std::string_view name, std::string& value) {
    if (current_.substr(0, name.size()) != name) return false;
    // For the name --video, "--video" takes the next argument and "--video=a.mkv" gives a.mkv,
    // while "--video-size=640x480" has a '-' after the name and is no match.
    if (current_.size() == name.size()) {
        if (next_ >= argc_) {
            // Still a match: returning false would send the argument on to the later branches, to
            // be called an unknown option.
            status_ = Failure{std::string(name) + " needs a value"};
            return true;
        }
        // The next argument is taken whatever it looks like, so "--record --help" records to a
        // file named --help. Moving next_ on keeps the value from being read again as an option.
        value = argv_[next_++];
    } else if (current_[name.size()] == '=') {
        // Only the '=' right after the name divides: "--keys=a=b" gives "a=b".
        value = std::string(current_.substr(name.size() + 1));
    } else {
        return false; // another option that starts the same way
    }
    // Covers both "--record=" and an empty argument after "--record".
    if (value.empty()) status_ = Failure{std::string(name) + " needs a value, not an empty one"};
    return true;
}

namespace {

// A decimal number as written on a command line: an optional minus, digits with an optional point
// (at least one digit), an optional exponent. Nothing else: no spaces, no plus sign, no hexadecimal.
bool isDecimalNumber(std::string_view text) {
    // The one cursor for the whole check; each call of digits() moves it past a run of digits and
    // returns how many there were.
    std::size_t at = text.starts_with('-') ? 1 : 0;
    auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        return at - from;
    };
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" do not.
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    // Once an e is there its digits are required: "1e3" and "1e-3" pass, "1e" and "1e+" do not.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    // Anything left over refuses the text: "10s" stops at the s and "0x10" at the x.
    return at == text.size();
}

} // namespace

std::optional<double> numberWithin(std::string_view text, double low, double high) {
    // The form is checked first because strtod by itself also takes leading spaces, a plus sign,
    // hexadecimal, "inf" and "nan", and ignores what follows the number.
    if (!isDecimalNumber(text)) return std::nullopt;
    // The programs never set a locale: strtod reads in the C locale, where the point is a point.
    const std::string digits(text);
    // strtod needs a terminating null, which a string_view does not promise; the copy supplies it.
    const double value = std::strtod(digits.c_str(), nullptr);
    // A well-formed number can still overflow: "1e999" becomes infinity and is refused here. Both
    // bounds belong to the range.
    if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
    return value;
}

namespace {

// The frame sizes a capture takes: even sides (H.264's 4:2:0 halves both), up to 3840 x 2880, 4:3 at
// 4K's width. Within it both formats encode in bounded memory (the intro at the top: 1.1 GB for H.264,
// 1.9 GB for FFV1); beyond it FFV1's fixed twelve slices no longer take the picture ("Unsupported number
// 12 of slices" at 8192 x 8192) and H.264's encoder wants gigabytes more (6.2 GB there).
constexpr VideoSize smallestVideoSize = {16, 16}, largestVideoSize = {3840, 2880};

// For "1280x960" the first from_chars stops at the x and the second must end exactly at the end of
// the text, so "1280x960p" and "1280 x 960" are refused.
std::optional<VideoSize> videoSizeNamed(std::string_view value) {
    VideoSize size;
    const char* end = value.data() + value.size();
    auto [afterWidth, widthError] = std::from_chars(value.data(), end, size.width);
    // The end is tested before the x is read, since "1280" alone leaves afterWidth one past the
    // text.
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') return std::nullopt;
    auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, size.height);
    if (heightError != std::errc() || afterHeight != end) return std::nullopt;
    // A minus sign gets through from_chars, but the lower bound refuses it. An odd side such as
    // 641 fails even when it is within the limits.
    auto within = [](int side, int smallest, int largest) {
        return side >= smallest && side <= largest && side % 2 == 0;
    };
    if (!within(size.width, smallestVideoSize.width, largestVideoSize.width) ||
        !within(size.height, smallestVideoSize.height, largestVideoSize.height))
        return std::nullopt;
    return size;
}

std::optional<TerminalGraphics> terminalGraphicsNamed(std::string_view value) {
    if (value == "auto") return TerminalGraphics::automatic;
    if (value == "kitty") return TerminalGraphics::kitty;
    if (value == "sixel") return TerminalGraphics::sixel;
    if (value == "blocks") return TerminalGraphics::blocks;
    return std::nullopt;
}

} // namespace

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

// Options may come in any order, and a repeated one replaces the earlier: "--speed=fast
// --speed=realtime" leaves realtime. --help does not stop the walk, so a fault after it still
// fails the parse.
ParseResult parseOptions(int argc, char** argv) {
    Options o;
    ArgumentReader args(argc, argv);
    while (!args.done()) {
        const std::string_view arg = args.advance();
        // Fresh for each argument, so a missing value leaves it empty and never shows the one
        // before.
        std::string value;
        // Flags match the whole argument; "--help=x" falls through to the unknown options.
        if (args.flag("--help") || args.flag("-h")) {
            o.help = true;
        } else if (args.flag("--version")) {
            o.version = true;
        } else if (args.flag("--verbose")) {
            o.verbose = true;
        } else if (args.value("--display", value)) {
            // A missing value is an empty string here and matches no name. The last branch then
            // asks refusal(), which puts "needs a value" before the list of choices.
            if (value == "window")
                o.display = Display::window;
            else if (value == "terminal")
                o.display = Display::terminal;
            else if (value == "none")
                o.display = Display::none;
            else if (value == "auto")
                o.display = Display::automatic;
            else
                return Failure{
                    args.refusal("--display takes window, terminal, none or auto, not '" + value + "'")};
        } else if (args.value("--speed", value)) {
            // Stored as an optional, so that a speed never given stays distinct from one that was
            // chosen.
            o.speed = speedNamed(value);
            if (!o.speed) return Failure{args.refusal("--speed takes realtime or fast, not '" + value + "'")};
        } else if (args.value("--audio", value)) {
            std::optional<Audio> audio = audioNamed(value);
            if (!audio) return Failure{args.refusal("--audio takes auto or none, not '" + value + "'")};
            o.audio = *audio;
        } else if (args.value("--terminal-graphics", value)) {
            std::optional<TerminalGraphics> graphics = terminalGraphicsNamed(value);
            if (!graphics)
                return Failure{args.refusal("--terminal-graphics takes auto, kitty, sixel or blocks, not '" +
                                            value + "'")};
            o.terminalGraphics = *graphics;
        } else if (args.value("--record", value)) {
            // File names and the key script are kept as given; a missing value is caught by the
            // status check that ends the round.
            o.record = value;
        } else if (args.value("--keys", value)) {
            o.keys = value;
        } else if (args.value("--screenshot", value)) {
            o.screenshot = value;
        } else if (args.value("--video", value)) {
            // Only the ending is looked at here, before the path is stored; nothing is opened.
            if (!videoFormatOf(value))
                return Failure{
                    args.refusal("--video takes a file ending in .mkv or .mp4, not '" + value + "'")};
            o.video = value;
        } else if (args.value("--video-size", value)) {
            // Checked by itself, so its order relative to --video does not matter, and a size
            // without --video is accepted here.
            o.videoSize = videoSizeNamed(value);
            if (!o.videoSize)
                return Failure{args.refusal("--video-size takes WxH, even numbers, W from " +
                                            std::to_string(smallestVideoSize.width) + " to " +
                                            std::to_string(largestVideoSize.width) + " and H from " +
                                            std::to_string(smallestVideoSize.height) + " to " +
                                            std::to_string(largestVideoSize.height) + ", not '" + value +
                                            "'")};
        } else if (arg.starts_with('-')) {
            // Reached once no known name has matched. A lone "-" also ends here, while an empty
            // argument counts as an operand.
            return Failure{"unknown option '" + std::string(arg) + "'"};
        } else {
            return Failure{"extra operand '" + std::string(arg) + "'"}; // the programs take none
        }
        // Needed for the branches that store a value without checking it: "--record" as the last
        // argument fails here.
        if (!args.status()) return args.status().failure();
    }
    return o;
}

std::string usageLine(const char* program) {
    return std::string("Usage: ") + program + " [OPTION]...";
}

std::string tryHelpLine(const char* program) {
    return std::string("Try '") + program + " --help' for more information.";
}

std::string versionText(const char* program) {
    return std::string(program) + " " + VYO_VERSION +
           "\n"
           "Copyright (C) 2026 the VyO release authors.\n"
           "License: MIT (Expat) <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The sizes, defaults and key names below are written out by hand, unlike the limits in the
// --video-size error, so a change to the options or their limits has to be made here too.
std::string helpText(const char* program, const char* description) {
    std::string about = description;
    // The description opens a sentence that the text below completes: "a demo" becomes "A demo, on
    // an emulated PC...". The test for empty keeps the first letter from being changed when there
    // is none.
    if (!about.empty()) about[0] = char(std::toupper(static_cast<unsigned char>(about[0])));
    return usageLine(program) + "\n" + about +
           ", on an emulated PC with a VGA and an AdLib card.\n"
           "\n"
           "  --display=auto|window|terminal|none\n"
           "                         where the screen is shown; auto (the default): a window\n"
           "                         when a display is there, else the terminal when stdout\n"
           "                         is one, else none\n"
           "  --speed=realtime|fast  realtime keeps the wall clock, fast runs as fast as it\n"
           "                         can (default: realtime, fast with --display=none)\n"
           "  --audio=auto|none      the sound card when there is one (the default), or\n"
           "                         silence\n"
           "  --terminal-graphics=auto|kitty|sixel|blocks\n"
           "                         how the terminal shows pictures: auto (the default)\n"
           "                         asks it, and draws the graphics modes in pixels with\n"
           "                         the kitty graphics protocol or sixel where it shows\n"
           "                         them, else with half blocks; kitty or sixel also\n"
           "                         draws text in pixels; blocks never asks\n"
           "  --record=FILE.wav      also write everything the FM chip plays (16-bit PCM)\n"
           "  --keys=SCRIPT          type keys as a person would: characters stand for\n"
           "                         themselves; <Enter> <Esc> <Backspace> <Tab> <Up> <Down>\n"
           "                         <Left> <Right> <F1>...<F10> <Ctrl-Break> name keys, <<\n"
           "                         is a <; <wait:S> lets S emulated seconds pass,\n"
           "                         <shot:FILE.png> saves the screen, <dump:FILE> writes\n"
           "                         the text framebuffer; once it is used up the keyboard\n"
           "                         is yours (with --display=none the run ends after 10\n"
           "                         emulated seconds of waiting)\n"
           "  --keys=@FILE           the key script read from FILE (line ends only lay it\n"
           "                         out)\n"
           "  --screenshot=FILE.png  the screen as shown when the program ends\n"
           "  --video=FILE.mkv|FILE.mp4\n"
           "                         capture every frame shown and the sound, timed by the\n"
           "                         emulated clock: .mkv lossless (FFV1 at the picture's\n"
           "                         own size, FLAC), .mp4 for sharing (H.264 1280x960, AAC)\n"
           "  --video-size=WxH       the capture's frame size, scaled sharp to 4:3 (even\n"
           "                         numbers, up to 3840x2880)\n"
           "  --verbose              at the end, say on stderr what the program touched\n"
           "                         that this PC does not model, each once with how often\n"
           "  --help                 show this help and exit\n"
           "  --version              show the version and exit\n"
           "\n"
           "An option's value may also follow it as the next argument (--display none).\n"
           "In the terminal Ctrl-C is Ctrl-Break and Ctrl-Z stops the program until fg; in\n"
           "the window Alt+Enter switches full screen.\n"
           "\n"
           "Exit status: the program's own (255 after Ctrl-Break); 1 if the front end asked\n"
           "for cannot be had; 2 for a bad command line; 74 if a screenshot, dump, recording\n"
           "or video could not be written; 128 + N if signal N ended it.\n";
}

} // namespace host
