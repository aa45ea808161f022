// Register scripts for the FM chip: the .regs text parsed, and rendered with the chip model from reset.
#include "pc/devices/opl2_script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "pc/devices/opl2.h"

namespace pc {

namespace {

// `error` may be null, in which case the reason is dropped. The parser ignores the result and
// returns nullopt itself.
bool fail(std::string* error, std::size_t line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// Accepts the field only if the whole of it is a number that fits T: from_chars skips no blanks
// and takes no plus sign, and the end check turns away "12x". In that last case `out` has already
// been set to 12, so callers must not use it after a false.
template <typename T>
bool parseNumber(std::string_view field, int base, T& out) {
    if (field.empty()) return false;
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, out, base);
    return ec == std::errc{} && ptr == end;
}

// Exactly two digits are required, so "4" and "0x20" fail, and the largest value, FF, fits the
// byte without loss.
bool parseHexByte(std::string_view field, std::uint8_t& out) {
    unsigned v = 0;
    if (field.size() != 2 || !parseNumber(field, 16, v)) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

// Every single space separates, so a doubled or trailing space gives an empty field and the
// callers' field counts then reject the line. There is at least one field even for an empty line,
// which makes `fields[0]` valid. The views point into the caller's text.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos <= line.size()) {
        const std::size_t space = line.find(' ', pos);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        fields.push_back(line.substr(pos, end - pos));
        if (space == std::string_view::npos) break;
        pos = space + 1;
    }
    return fields;
}

// Alignment of the die-model recordings with this chip model, measured on them: the chip's sample
// counter is four frames (288 master clocks) old when reset is released, and the DAC frame that the
// recordings number 0 carries the model's sample 1.
constexpr std::int64_t resetReleaseClock = 4 * Opl2::clocksPerSample;
constexpr std::int64_t dataStrobeOffset = -86; // address strobe at 72·s − 100, data 14 clocks later
constexpr std::uint32_t firstRecordedSample = 1;

constexpr std::size_t samplesPerBlock = 65536; // what a streamed render hands over at a time

} // namespace

std::optional<Opl2Script> parseOpl2Script(std::string_view text, std::string* error) {
    Opl2Script script;
    bool ended = false;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    // A newline at the very end of the text starts no further line, so it isn't reported as an
    // empty one.
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Comment lines are tested before `ended`, so they may also follow the 'end' line; they
        // still count towards the line numbers in errors.
        if (!line.empty() && line.front() == '#') continue;
        if (line.empty()) {
            fail(error, lineNumber, "empty line");
            return std::nullopt;
        }
        if (ended) {
            fail(error, lineNumber, "text after the 'end' line");
            return std::nullopt;
        }
        const auto fields = splitFields(line);
        if (fields[0] == "end") {
            if (fields.size() != 2 || !parseNumber(fields[1], 10, script.sampleCount)) {
                fail(error, lineNumber, "expected 'end <count>'");
                return std::nullopt;
            }
            // Samples count from 0, so a write at sample 10 needs a count of at least 11. Checking
            // the last write is enough because the order check below keeps the samples
            // non-decreasing.
            if (!script.writes.empty() && script.writes.back().sample >= script.sampleCount) {
                fail(error, lineNumber,
                     "sample count " + std::to_string(script.sampleCount) +
                         " does not cover the write at sample " +
                         std::to_string(script.writes.back().sample));
                return std::nullopt;
            }
            ended = true;
            continue;
        }
        Opl2ScriptWrite w;
        if (fields.size() != 3 || !parseNumber(fields[0], 10, w.sample) || !parseHexByte(fields[1], w.reg) ||
            !parseHexByte(fields[2], w.value)) {
            fail(error, lineNumber,
                 "expected '<sample> <reg> <value>' (decimal, two hex digits, two hex digits)");
            return std::nullopt;
        }
        // Equal samples are allowed and keep their file order. The renderer relies on this order:
        // it stops at the first write that lands too late for the current frame.
        if (!script.writes.empty() && w.sample < script.writes.back().sample) {
            fail(error, lineNumber,
                 "sample " + std::to_string(w.sample) + " comes before the previous line's " +
                     std::to_string(script.writes.back().sample));
            return std::nullopt;
        }
        script.writes.push_back(w);
    }
    // Text cut off before its 'end' line is refused here instead of giving a shorter script.
    if (!ended) {
        fail(error, lineNumber, "missing the final 'end <count>' line");
        return std::nullopt;
    }
    return script;
}

std::optional<Opl2Script> loadOpl2Script(const std::string& path, std::string* error) {
    auto failed = [&](const char* what) -> std::optional<Opl2Script> {
        if (error) *error = std::string(what) + ": " + std::strerror(errno); // a folder: "Is a directory"
        return std::nullopt;
    };
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return failed("cannot open");
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    const bool unread = std::ferror(in);
    // fclose may change errno, so the read's error is kept across it for the message.
    const int readError = errno;
    std::fclose(in);
    errno = readError;
    if (unread) return failed("cannot read");
    return parseOpl2Script(text, error);
}

bool renderOpl2Script(const Opl2Script& script, Opl2ScriptTiming timing,
                      const std::function<bool(const std::int16_t* samples, std::size_t count)>& take) {
    // The master clock at which each write lands, counted from the start of the chip's sample 0.
    const auto landingOf = [timing](const Opl2ScriptWrite& w) -> std::int64_t {
        if (timing == Opl2ScriptTiming::sampleStart)
            return std::int64_t{Opl2::clocksPerSample} * w.sample + Opl2::frameStartClock;
        // A write at sample 0 lands at 0 - 86 + 288 = 202.
        return std::max<std::int64_t>(std::int64_t{72} * w.sample + dataStrobeOffset + resetReleaseClock, 0);
    };
    // With the bus timing, frame 0 is computed but not handed out, so the chip's state still
    // advances through it.
    const std::uint32_t first = timing == Opl2ScriptTiming::sampleStart ? 0 : firstRecordedSample;
    Opl2 chip;
    std::vector<std::int16_t> block;
    block.reserve(std::min<std::size_t>(script.sampleCount, samplesPerBlock));
    std::size_t next = 0;
    // Widened to 64 bits because the largest count plus the skipped frame would wrap in 32.
    const std::uint64_t frames = std::uint64_t{script.sampleCount} + first;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        // The chip is told the writes up to the end of the frame after the one it computes now.
        const auto toldFrom = static_cast<std::int64_t>((frame + 1) * Opl2::clocksPerSample);
        // `next` carries on from frame to frame, so each write is told once. The clock passed is
        // relative to the end of the frame being computed: the bus-timed write landing at 202 is
        // told at frame 1, where `toldFrom` is 144, as 58. It can be negative only at frame 0,
        // since later frames find everything before `toldFrom` already told.
        for (; next < script.writes.size(); ++next) {
            const std::int64_t landing = landingOf(script.writes[next]);
            if (landing >= toldFrom + Opl2::clocksPerSample) break;
            chip.write(script.writes[next].reg, script.writes[next].value,
                       static_cast<int>(landing - toldFrom));
        }
        const std::int16_t sample = chip.nextSample();
        if (frame < first) continue;
        block.push_back(sample);
        // The last block may be short: 70000 samples go out as 65536 and then 4464. With a count
        // of 0, `take` is never called.
        if (block.size() == samplesPerBlock || frame + 1 == frames) {
            if (!take(block.data(), block.size())) return false;
            // The storage is reused for the next block, so `take` must copy whatever it wants to
            // keep.
            block.clear();
        }
    }
    return true;
}

std::vector<std::int16_t> renderOpl2Script(const Opl2Script& script, Opl2ScriptTiming timing) {
    std::vector<std::int16_t> out;
    out.reserve(script.sampleCount);
    // The callback never asks to stop, so the streamed render runs to the end and its result needs
    // no check.
    renderOpl2Script(script, timing, [&](const std::int16_t* samples, std::size_t count) {
        out.insert(out.end(), samples, samples + count);
        return true;
    });
    return out;
}

} // namespace pc
