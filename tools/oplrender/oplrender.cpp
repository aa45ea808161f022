// oplrender: plays an OPL2 register script through the YM3812 emulation and writes what the chip
// outputs, as raw signed 16-bit little-endian samples (.pcm) or as a 16-bit mono WAV file (.wav). The
// samples go to the file as they are made, and the file takes its name only once it is complete.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/messages.h"
#include "host/core/options.h"
#include "host/core/same_file.h"
#include "host/core/signals.h"
#include "host/core/standard_output.h"
#include "host/core/wav.h"
#include "pc/devices/opl2.h"
#include "pc/devices/opl2_script.h"

namespace {

// Turns a command line into one rendered sound file. main() collects the options and the two
// operands, rejects bad combinations, loads the script and settles the timing, then hands over to
// render(), which passes each block of samples from the emulation to a file writer. Usage errors
// are all found before render() opens the output, so they leave an existing file alone. A script
// that cannot be loaded and an output that cannot be written share the other exit status.
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char* helpText() {
    return "Usage: oplrender [OPTION]... SCRIPT.regs OUT\n"
           "Render an OPL2 register script with the YM3812 emulation at 49,716 samples a\n"
           "second.\n"
           "\n"
           "OUT ending in .pcm gets raw signed 16-bit little-endian mono samples; OUT ending\n"
           "in .wav gets a 16-bit mono PCM WAV file. Exactly the script's 'end' count of\n"
           "samples is written.\n"
           "\n"
           "Options:\n"
           "  --timing=WHEN  when the writes reach the chip:\n"
           "                   sample  each write lands before anything of its sample is\n"
           "                           computed\n"
           "                   bus     the bus timing of the die-model recordings: the data\n"
           "                           strobe of the write at sample s comes 72*s - 86\n"
           "                           master clocks after reset, output sample 0 is the\n"
           "                           first complete DAC frame\n"
           "                   auto    bus for scripts in a folder named die-model, else\n"
           "                           sample (the default)\n"
           "  --bus-timing   the same as --timing=bus\n"
           "  --help         show this help and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "The output takes the name OUT only once it is complete: one that cannot be\n"
           "written leaves OUT as it was.\n"
           "\n"
           "Exit status: 0 on success; 1 if the script cannot be read or is malformed or the\n"
           "output cannot be written; 2 for a usage error (OUT naming the script itself, or\n"
           "a WAV file asked for more samples than one holds).\n";
}

// Hands back the exit status so that main() can report and leave in a single return statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "oplrender: %s\nTry 'oplrender --help' for more information.\n", message.c_str());
    return exitUsage;
}

// The length test comes first because s.size() - n is unsigned and would wrap for a string shorter
// than the suffix. For "a.wav" and ".wav" the comparison starts at 5 - 4 = 1. Case matters, so
// "a.WAV" does not match.
bool endsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Renders `script` into `outPath` block by block; a failure names the file and why.
host::Status render(const pc::Opl2Script& script, pc::Opl2ScriptTiming timing, const std::string& outPath,
                    host::SampleFormat format) {
    host::SampleFileWriter out;
    if (host::Status opened = out.open(outPath, pc::Opl2::sampleRate, format); !opened) return opened;
    host::Status written;
    // The callback keeps the status of the append in `written`, which outlives the call, and
    // returns whether it succeeded so that the renderer is told of a failed write.
    pc::renderOpl2Script(script, timing, [&](const std::int16_t* samples, std::size_t count) {
        written = out.append(samples, count);
        return written.ok();
    });
    // A failed append must not reach close(), which would finish an incomplete file; the writer is
    // told to drop it and the reason goes to the caller.
    if (!written) {
        out.discard();
        return written;
    }
    // Closing can fail too, so its status is the result of the whole render.
    return out.close();
}

} // namespace

int main(int argc, char** argv) {
    host::messages::setProgramName("oplrender");
    // `automatic` is kept apart from the two real timings until the script's path is known, after
    // the loop.
    enum class Timing { automatic, sample, bus } timing = Timing::automatic;
    std::vector<std::string> operands;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The empty test guards arg[0]. A lone "-" counts as an operand, and after "--" so does
        // everything else, which lets a file name begin with a dash.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            return host::printOnly(helpText());
        } else if (arg == "--version") {
            return host::printOnly(host::versionText("oplrender"));
        } else if (arg == "--bus-timing") {
            timing = Timing::bus;
        } else if (arg.rfind("--timing=", 0) == 0) {
            // "--timing=" is nine characters long, so "--timing=bus" leaves "bus"; an empty value
            // ends in the usage error. When several timing options are given, the last one wins.
            const std::string when = arg.substr(9);
            if (when == "auto")
                timing = Timing::automatic;
            else if (when == "sample")
                timing = Timing::sample;
            else if (when == "bus")
                timing = Timing::bus;
            else
                return usageError("unknown timing '" + when + "' (use sample, bus or auto)");
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    // Counted after the loop, so options may stand before, between or after the operands.
    if (operands.size() != 2)
        return usageError(operands.size() < 2 ? "missing operand" : "too many operands");
    const std::string& scriptPath = operands[0];
    const std::string& outPath = operands[1];
    const bool wav = endsWith(outPath, ".wav");
    if (!wav && !endsWith(outPath, ".pcm")) return usageError("OUT must end in .pcm or .wav: " + outPath);

    // Has to come before rendering, because the finished output would replace the script it was
    // made from.
    if (host::namesSameFile(scriptPath, outPath))
        return usageError("OUT " + outPath + " would overwrite the script " + scriptPath);

    std::string error;
    const auto script = pc::loadOpl2Script(scriptPath, &error);
    if (!script) {
        std::fprintf(stderr, "oplrender: %s: %s\n", scriptPath.c_str(), error.c_str());
        return exitFailure;
    }
    // The sample count is known only once the script is loaded. Raw output has no such limit here.
    if (wav && script->sampleCount > host::wavSamplesAtMost)
        return usageError(scriptPath + ": " + std::to_string(script->sampleCount) +
                          " samples are more than a WAV file holds (" +
                          std::to_string(host::wavSamplesAtMost) + "); write a .pcm file");
    // Only the folder directly holding the script counts, as written on the command line:
    // "x/die-model/a.regs" gives bus, while "die-model/x/a.regs" and a bare "a.regs" give sample.
    if (timing == Timing::automatic) {
        const auto folder = std::filesystem::path(scriptPath).parent_path().filename();
        timing = folder == "die-model" ? Timing::bus : Timing::sample;
    }
    // Must precede render(), where the output is written, for a file size limit to show up as a
    // failed write.
    host::signals::takeFileSizeLimitAsWriteError();
    // `automatic` has been resolved by now, so testing for bus alone is enough.
    const host::Status written = render(
        *script, timing == Timing::bus ? pc::Opl2ScriptTiming::dieBus : pc::Opl2ScriptTiming::sampleStart,
        outPath, wav ? host::SampleFormat::wav : host::SampleFormat::raw);
    if (!written) {
        std::fprintf(stderr, "oplrender: %s\n", written.reason().c_str());
        return exitFailure;
    }
    return 0;
}
