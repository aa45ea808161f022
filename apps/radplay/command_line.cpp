// Options as `--name=value` or `--name value`; `--` ends them, so that a file named like an option
// can still be played.
#include "command_line.h"

#include <cmath>
#include <string_view>

namespace radplay {

namespace {

// The most loops a tune may be asked to play: more than anyone listens to, far from any overflow.
constexpr double mostLoops = 1e6;

} // namespace

// Goes through the arguments once, filling Settings, and returns at the first error. Options and
// files may be mixed; files collect in the order given, while a repeated value option replaces the
// earlier value. Checks that depend on several arguments wait until the loop is over.
host::Result<Settings> parseCommandLine(int argc, char** argv) {
    Settings s;
    // No option below changes this, so the player runs without a display whatever the command line
    // says.
    s.host.display = host::Display::none;
    auto fail = [](std::string error) { return host::Failure{std::move(error)}; };
    host::ArgumentReader args(argc, argv);
    // For a bad value of the current option: the reader builds the message from the reason. Errors
    // not tied to an option's value go through fail directly.
    auto refuse = [&](std::string why) { return fail(args.refusal(std::move(why))); };
    bool optionsEnded = false;
    while (!args.done()) {
        const std::string_view arg = args.advance();
        std::string value;
        // A lone dash or an empty argument is too short to be an option and counts as a file.
        // After -- everything does, so "-- --help" names a file called --help.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            s.files.emplace_back(arg);
        } else if (args.flag("--")) {
            optionsEnded = true;
        } else if (args.flag("--help") || args.flag("-h")) {
            // Parsing goes on after --help and --version, so a bad option later on the line is
            // still an error.
            s.host.help = true;
        } else if (args.flag("--version")) {
            s.host.version = true;
        } else if (args.value("--record", value)) {
            s.host.record = value;
        } else if (args.value("--seconds", value)) {
            // The range includes 0, which therefore needs its own test. A fraction such as 0.5
            // passes. The empty optional is tested first, before it is dereferenced.
            s.seconds = host::numberWithin(value, 0, host::longestSeconds);
            if (!s.seconds || *s.seconds == 0)
                return refuse("--seconds takes a number of seconds above 0, at most " +
                              std::to_string(int(host::longestSeconds)) + ", not '" + value + "'");
        } else if (args.value("--loops", value)) {
            // The range test alone would let 2.5 through; the digit search refuses it, along with
            // signs and exponents such as 1e3. The upper limit of a million also keeps the
            // conversion to int below within range.
            std::optional<double> loops = host::numberWithin(value, 1, mostLoops);
            if (!loops || value.find_first_not_of("0123456789") != value.npos)
                return refuse("--loops takes a whole number from 1 to " + std::to_string(int(mostLoops)) +
                              ", not '" + value + "'");
            s.loops = int(*loops);
        } else if (args.value("--audio", value)) {
            std::optional<host::Audio> audio = host::audioNamed(value);
            // An unknown name leaves the optional empty, and s.host.audio is assigned only after
            // this test.
            if (!audio) return refuse("--audio takes auto or none, not '" + value + "'");
            s.host.audio = *audio;
        } else if (args.value("--speed", value)) {
            // Stored as an optional: without --speed it is not set here, which leaves the default
            // to be chosen later, as the help text describes, by whether the sound card plays.
            s.host.speed = host::speedNamed(value);
            if (!s.host.speed) return refuse("--speed takes realtime or fast, not '" + value + "'");
        } else {
            return fail("unknown option '" + std::string(arg) + "'");
        }
        // Picks up an error the reader itself has recorded for this argument before the next one
        // is taken.
        if (!args.status()) return args.status().failure();
    }
    // Help and version need no file, so they lift this requirement. They do not lift the recording
    // check that follows.
    if (s.files.empty() && !s.host.help && !s.host.version)
        return fail("which file? give the RAD module to play");
    // The message names the second file, the first one too many: with --record=out.wav a.rad b.rad
    // it is b.rad.
    if (!s.host.record.empty() && s.files.size() > 1)
        return fail("one recording, one file: --record takes a single module, not also '" + s.files[1] + "'");
    return s;
}

// Has no line break at its end; helpText adds its own, so the help shares this one wording.
std::string usageLine() {
    return "Usage: radplay [OPTION]... FILE.rad...";
}

std::string helpText() {
    // The defaults and limits in this text are written by hand and must be changed together with
    // the code. The 11:59:55 follows from a WAV file's 32-bit size: one channel of 16-bit samples
    // at 49,716 Hz takes 99,432 bytes a second, and 4,294,967,295 / 99,432 is about 43,195
    // seconds.
    return usageLine() + "\n"
                         "Play Reality AdLib Tracker modules (RAD version 1), one after another, with the\n"
                         "VyO release's own player, in the timer interrupt of an emulated PC with an AdLib\n"
                         "card, as the release's programs play their tunes. Each file is checked first: a\n"
                         "module that would lead the player outside it is refused with what is wrong and\n"
                         "where, and the next file plays. With no sound card and no --record there is\n"
                         "nothing to play to: the files are checked, and nothing is played.\n"
                         "\n"
                         "  --record=OUT.wav       also write what the FM chip plays, 16-bit PCM at\n"
                         "                         49,716 Hz (at most 11:59:55, what a WAV file holds);\n"
                         "                         one file only\n"
                         "  --seconds=N            stop after N seconds (a fraction is fine)\n"
                         "  --loops=N              stop when the order list has looped N times (a loop:\n"
                         "                         playback goes back to a position it has played before);\n"
                         "                         default: once when recording, endless on the sound\n"
                         "                         card alone, and no limit when --seconds is given\n"
                         "  --audio=auto|none      the sound card when there is one (the default), or\n"
                         "                         silence\n"
                         "  --speed=realtime|fast  realtime keeps the wall clock, fast runs as fast as it\n"
                         "                         can (default: realtime when the sound card plays, else\n"
                         "                         fast)\n"
                         "  --help                 show this help and exit\n"
                         "  --version              show the version and exit\n"
                         "\n"
                         "An option's value may also follow it as the next argument (--seconds 30).\n"
                         "\n"
                         "While it plays to a terminal, it shows the order position, pattern, line, the\n"
                         "time played and how long one pass of the order list lasts. Space pauses and\n"
                         "resumes, Left and Right move one order position back and forward, q quits\n"
                         "(the files after it too). Ctrl-C stops it, as SIGTERM and SIGHUP do; Ctrl-Z\n"
                         "pauses it until fg.\n"
                         "\n"
                         "Exit status: 0 if every file played (or was checked), also when q quit; 1 if a\n"
                         "file was refused or could not be read, or the recording would be longer than a\n"
                         "WAV file holds; 2 for a bad command line; 74 if the recording or standard\n"
                         "output could not be written; 128 + N if signal N ended it (130 for Ctrl-C).\n";
}

} // namespace radplay
