// The two built-in tunes as they sound: each played from its start on the emulated PC, one channel at a
// time, and measured on what the card puts out. The intro states its hook early and its melody never
// rests for long; its lead stands above the chords and the arpeggio; its snare has a pitched body under
// the noise and its kick a bright start that falls away; the form's bass starts its notes without a click.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <set>
#include <span>
#include <vector>

#include "adintro/tune.h"
#include "appform/tune.h"
#include "bios/power_on.h"
#include "music_fixture.h"
#include "pc/devices/opl2_port.h"
#include "rad_walk.h"

namespace {

constexpr double sampleRate = pc::Opl2::sampleRate;
constexpr double pi = std::numbers::pi;

// The intro's channels (apps/adintro/intro.tune) and the form's bass.
constexpr int introLead = 1, introKick = 6, introSnare = 7, introHat = 8;
const std::set<int> introAccompaniment = {2, 3, 4, 5}; // the pad's three voices and the arpeggio
constexpr int formBass = 0;

// A tune as it was played: the card's output from startTune on, at full scale ±1, and where each line
// the sequencer read begins in it, in the order they were read.
struct Playing {
    struct LineStart {
        int orderPosition, line;
        std::size_t at;
    };
    std::vector<double> samples;
    std::vector<LineStart> lines;

    // The samples of the line read `index`-th, up to the next line's start.
    std::span<const double> lineSamples(std::size_t index) const {
        const std::size_t end = index + 1 < lines.size() ? lines[index + 1].at : samples.size();
        return std::span(samples).subspan(lines[index].at, end - lines[index].at);
    }
};

class Recorder : public pc::SampleSink {
  public:
    std::vector<std::int16_t> samples;
    void takeSamples(const std::int16_t* s, std::size_t count) override {
        samples.insert(samples.end(), s, s + count);
    }
};

// The module with every channel but `kept` silenced: the notes of their entries taken out, so that
// nothing starts there; their effects still act, on channels that stay silent.
std::vector<std::uint8_t> withOnly(std::span<const std::uint8_t> tune, const std::set<int>& kept) {
    std::vector<std::uint8_t> module(tune.begin(), tune.end());
    const radwalk::Module m = radwalk::Reader(tune.data(), tune.size()).read();
    for (const auto& [number, lines] : m.patterns)
        for (const radwalk::Line& line : lines)
            for (const radwalk::Entry& e : line.entries)
                if (!kept.count(e.channel)) module[e.noteAt] = 0;
    return module;
}

double level(std::span<const double> x) { // RMS in dB below full scale
    double sum = 0;
    for (double v : x) sum += v * v;
    return 10 * std::log10(std::max(sum / double(std::max<std::size_t>(x.size(), 1)), 1e-18));
}

// The energy of a Hann-windowed stretch at one frequency, as one bin of its Fourier transform.
double energyAt(std::span<const double> x, double hz) {
    std::complex<double> sum;
    const double n = double(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * pi * double(i) / n);
        sum += x[i] * window * std::polar(1.0, -2 * pi * hz * double(i) / sampleRate);
    }
    return std::norm(sum);
}

// The share of a stretch's energy between two frequencies, in dB: its transform's bins there (each
// counted with its negative-frequency twin) against the whole windowed energy (Parseval).
double bandShare(std::span<const double> x, double low, double high) {
    const double n = double(x.size()), binHz = sampleRate / n;
    double total = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double windowed = x[i] * (0.5 - 0.5 * std::cos(2 * pi * double(i) / n));
        total += windowed * windowed;
    }
    double band = 0;
    for (double k = std::ceil(low / binHz); k * binHz <= std::min(high, sampleRate / 2); ++k)
        band += (k == 0 ? 1 : 2) * energyAt(x, k * binHz);
    return 10 * std::log10(band / (n * total));
}

// The frequency of a note of the format (1 C sharp to 12 C, in a block): f = F-number · 2^block · 49,716
// / 2^20 (YM3812 application manual; shared/opl2-facts.md, phase generator).
double noteHz(int note, int block) {
    return music::noteFnum[std::size_t(note)] * std::ldexp(sampleRate, block - 20);
}

// The first hit of a drum played alone, `seconds` of it from the first sample that rises out of silence;
// nothing when there is no such hit.
std::span<const double> firstHit(const Playing& p, double seconds) {
    const auto start =
        std::find_if(p.samples.begin(), p.samples.end(), [](double v) { return std::abs(v) > 0.01; });
    const std::size_t at = std::size_t(start - p.samples.begin()), length = std::size_t(seconds * sampleRate);
    if (at + length > p.samples.size()) {
        ADD_FAILURE() << "no hit to measure";
        return {};
    }
    return std::span(p.samples).subspan(at, length);
}

class TunesSoundTest : public MusicTest {
  protected:
    // The module played from its start for `seconds` on a PC just switched on (its card's output stage
    // at rest, whatever an earlier tune left in it), the card listened to all along.
    Playing play(std::span<const std::uint8_t> module, double seconds) {
        bios::powerOn();
        pc::tracePorts(nullptr);
        Recorder recorder;
        pc::opl2Port().addListener(&recorder);
        music::installPlayer();
        EXPECT_EQ(music::startTune(module), 0);
        pc::catchUpDevices();
        const std::size_t start = recorder.samples.size();
        Playing p;
        // A tick that reads a line moves the sequencer's place on: the line it left is the one it read.
        int position = music::orderPos, line = music::currentLine;
        const pc::Ticks end = pc::now() + pc::ticksFromSeconds(seconds);
        while (pc::now() < end) {
            pc::idleUntil(std::min(pc::nextEventTime(), end)); // the timer interrupt is taken on the way
            if (music::orderPos == position && music::currentLine == line) continue;
            pc::catchUpDevices();
            p.lines.push_back({position, line, recorder.samples.size() - start});
            position = music::orderPos;
            line = music::currentLine;
        }
        pc::catchUpDevices();
        music::playerExitHook(); // the player removed, ready to be installed on the next PC
        pc::opl2Port().removeListener(&recorder);
        for (std::size_t i = start; i < recorder.samples.size(); ++i)
            p.samples.push_back(recorder.samples[i] / 32768.0);
        return p;
    }
};

// The note (note | block << 4) each channel's entry starts at each line of each pattern, 0 for none.
std::map<std::pair<int, int>, int> notesOn(const radwalk::Module& m, int channel) {
    std::map<std::pair<int, int>, int> notes; // by pattern and line
    for (const auto& [number, lines] : m.patterns)
        for (const radwalk::Line& line : lines)
            for (const radwalk::Entry& e : line.entries)
                if (e.channel == channel && e.note) notes[{number, line.number}] = e.note | e.octave << 4;
    return notes;
}

// Someone who presses a key after one or two passes of the eleven ad lines (8.2 s each) has heard the
// hook, the lead's first bar of the theme (pattern 4): its notes on their lines, sounding at their pitch.
TEST_F(TunesSoundTest, TheIntroStatesItsHookWithinItsFirstEightSeconds) {
    constexpr int theme = 4, bar = 16;
    const radwalk::Module m = radwalk::Reader(adintro::introTune, sizeof adintro::introTune).read();
    const auto notes = notesOn(m, introLead);
    const auto noteAt = [&](int pattern, int line) {
        const auto found = notes.find({pattern, line});
        return found == notes.end() ? 0 : found->second;
    };

    const Playing lead = play(withOnly(adintro::introTune, {introLead}), 12);
    // The first line from which the lead's next bar is the theme's first bar, note for note.
    std::size_t hook = 0;
    const auto playsTheHookFrom = [&](std::size_t i) {
        for (int k = 0; k < bar; ++k) {
            const Playing::LineStart& l = lead.lines[i + std::size_t(k)];
            if (noteAt(m.order[std::size_t(l.orderPosition)], l.line) != noteAt(theme, k)) return false;
        }
        return true;
    };
    while (hook + bar < lead.lines.size() && !playsTheHookFrom(hook)) ++hook;
    ASSERT_LT(hook + bar, lead.lines.size()) << "the hook is not played in the first 12 s";

    const double onset = double(lead.lines[hook].at) / sampleRate;
    const double heard = double(lead.lines[hook + bar].at) / sampleRate;
    EXPECT_LE(heard, 8.0) << "the hook starts at " << onset << " s";
    for (int k = 0; k < bar; ++k) {
        const int note = noteAt(theme, k);
        if (note == 0 || (note & 0x0F) > 12) continue;
        const std::span<const double> x = lead.lineSamples(hook + std::size_t(k));
        EXPECT_GT(level(x), -30) << "hook line " << k;
        const double hz = noteHz(note & 0x0F, note >> 4), semitone = std::pow(2.0, 1 / 12.0);
        EXPECT_GT(energyAt(x, hz), energyAt(x, hz * semitone)) << "hook line " << k << " at " << hz << " Hz";
        EXPECT_GT(energyAt(x, hz), energyAt(x, hz / semitone)) << "hook line " << k << " at " << hz << " Hz";
    }
}

// Through the first pass of the order list and on into the loop the lead's channel is never silent for
// more than 4 s (a silence: 50-ms stretches 40 dB below full scale).
TEST_F(TunesSoundTest, TheIntroMelodyNeverRestsLongerThanFourSeconds) {
    const Playing lead = play(withOnly(adintro::introTune, {introLead}), 62);
    const std::size_t block = std::size_t(0.05 * sampleRate);
    double longest = 0, since = 0, longestEnd = 0;
    for (std::size_t at = 0; at + block <= lead.samples.size(); at += block) {
        const bool silent = level(std::span(lead.samples).subspan(at, block)) < -40;
        since = silent ? since + 0.05 : 0;
        if (since > longest) longest = since, longestEnd = double(at + block) / sampleRate;
    }
    EXPECT_LE(longest, 4.0) << "the lead is silent for " << longest << " s up to " << longestEnd << " s";
}

// On every line of the first pass where the lead sounds, its channel is at least 4 dB above each voice
// of the pad and the arpeggio.
TEST_F(TunesSoundTest, TheIntroLeadStandsAboveTheAccompaniment) {
    constexpr double seconds = 7 * 64 * 0.12;
    const Playing lead = play(withOnly(adintro::introTune, {introLead}), seconds);
    for (int channel : introAccompaniment) {
        const Playing other = play(withOnly(adintro::introTune, {channel}), seconds);
        const std::size_t common = std::min(lead.lines.size(), other.lines.size());
        double worst = 99;
        int worstPosition = 0, worstLine = 0, sounding = 0;
        for (std::size_t i = 0; i + 1 < common; ++i) {
            ASSERT_EQ(other.lines[i].line, lead.lines[i].line);
            const double own = level(lead.lineSamples(i));
            if (own < -40) continue;
            ++sounding;
            const double margin = own - level(other.lineSamples(i));
            if (margin < worst)
                worst = margin, worstPosition = lead.lines[i].orderPosition, worstLine = lead.lines[i].line;
        }
        EXPECT_GT(sounding, 6 * 64) << "the lead sounds on most lines";
        EXPECT_GE(worst, 4.0) << "channel " << channel << " comes within " << worst
                              << " dB of the lead at order position " << worstPosition << " line "
                              << worstLine;
    }
}

// The snare is a pitched drum under its noise, not the hat's white noise a little lower: a quarter of its
// first 100 ms lies between 250 Hz and 1 kHz, where the hat keeps less than a tenth.
TEST_F(TunesSoundTest, TheIntroSnareHasABodyUnderItsNoise) {
    const Playing snare = play(withOnly(adintro::introTune, {introSnare}), 17);
    const Playing hat = play(withOnly(adintro::introTune, {introHat}), 9);
    EXPECT_GE(bandShare(firstHit(snare, 0.1), 250, 1000), -6);
    EXPECT_LT(bandShare(firstHit(hat, 0.1), 250, 1000), -10);
}

// The kick is a low thump whose brightness falls without a pitch slide: in its first 20 ms a good part
// of its energy lies above 200 Hz, 40 ms later almost none; and it is short, 20 dB down within 100 ms.
TEST_F(TunesSoundTest, TheIntroKickIsAShortThumpThatDarkens) {
    const Playing kick = play(withOnly(adintro::introTune, {introKick}), 17);
    const std::span<const double> hit = firstHit(kick, 0.1);
    ASSERT_FALSE(hit.empty());
    const std::size_t ms20 = std::size_t(0.02 * sampleRate);
    EXPECT_GE(bandShare(hit.subspan(0, ms20), 200, sampleRate / 2), -6);
    EXPECT_LE(bandShare(hit.subspan(2 * ms20, ms20), 200, sampleRate / 2), -15);
    EXPECT_LE(level(hit.subspan(4 * ms20, ms20)), level(hit.subspan(0, ms20)) - 20);
}

// Where the form's bass strikes a note, the chip does not jump: no step between two samples in the
// note's first 20 ms is larger than -30 dB of full scale (a note cut off mid-swing by the next one's
// start gives a click near -18 dB, heard over the whole band), and the note is heard.
TEST_F(TunesSoundTest, TheFormBassStartsItsNotesWithoutAClick) {
    const radwalk::Module m = radwalk::Reader(appform::appformTune, sizeof appform::appformTune).read();
    std::set<std::pair<int, int>> strikes; // pattern and line of every note the bass keys on
    for (const auto& [number, lines] : m.patterns)
        for (const radwalk::Line& line : lines)
            for (const radwalk::Entry& e : line.entries)
                if (e.channel == formBass && e.note >= 1 && e.note <= 12 && e.effect != 3)
                    strikes.insert({number, line.number});

    // The order list's patterns 0, 0, 1, 1, and pattern 1 once more after the jump back.
    const Playing bass = play(withOnly(appform::appformTune, {formBass}), 5 * 30 * 0.12 + 0.5);
    const std::size_t before = std::size_t(0.002 * sampleRate), length = std::size_t(0.02 * sampleRate);
    int struck = 0;
    for (std::size_t i = 0; i < bass.lines.size(); ++i) {
        const Playing::LineStart& l = bass.lines[i];
        if (!strikes.count({m.order[std::size_t(l.orderPosition)], l.line})) continue;
        ++struck;
        const std::size_t from = l.at > before ? l.at - before : 0;
        const auto x = std::span(bass.samples).subspan(from, std::min(length, bass.samples.size() - from));
        double step = 0;
        for (std::size_t k = 1; k < x.size(); ++k) step = std::max(step, std::abs(x[k] - x[k - 1]));
        EXPECT_LE(20 * std::log10(step), -30) << "order position " << l.orderPosition << " line " << l.line
                                              << " at " << double(l.at) / sampleRate << " s";
        EXPECT_GT(level(bass.lineSamples(i)), -40)
            << "order position " << l.orderPosition << " line " << l.line;
    }
    EXPECT_GT(struck, 40);
}

} // namespace
