// radplay's keys while it plays: Left and Right move one order position back and forward (the next
// line read is line 0 of the new position's pattern), Space pauses the tune in silence and resumes it
// where it stood, q quits; the program takes them from the PC's keyboard between ticks, and only when
// it has a keyboard to read.
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "bios/keyboard.h"
#include "music_fixture.h"
#include "playback.h"
#include "runtime/runtime.h"

namespace {

constexpr double tickSeconds = 23861 / 1193181.818;

// What a person does on a timeline of emulated seconds from the program's start, each thing the first
// time the program looks at the keyboard at or after its time.
class Person : public pc::Host {
  public:
    struct Act {
        double at;
        std::function<void()> act;
    };
    std::deque<Act> acts;
    pc::Ticks origin = 0;

    double seconds() const { return pc::secondsFromTicks(pc::now() - origin); }
    void keyboardIdle() override {
        if (acts.empty() || seconds() < acts.front().at) return;
        const std::function<void()> act = std::move(acts.front().act);
        acts.pop_front();
        act();
    }
};

// A note read from a line: pattern p stores, on every fourth line l up to 44, note l / 4 + 1 in octave
// p + 1, so that each note says where it was read.
struct Note {
    int pattern, line;
    double seconds;
};

std::vector<std::uint8_t> markedModule(std::vector<std::uint8_t> order, int patterns) {
    musictest::ModuleBuilder m;
    m.flags = 0x02; // speed 2: a line every 40 ms, a note every 160 ms
    m.instruments = {{1, {0x21, 0x21, 0x00, 0x3F, 0xF0, 0xF0, 0x00, 0x00, 0x01, 0, 0}}}; // never fades
    m.order = std::move(order);
    for (int p = 0; p < patterns; ++p)
        for (int l = 0; l <= 44; l += 4)
            m.patterns[p].push_back({l, {{0, musictest::note(l / 4 + 1, p + 1), 1}}});
    return m.build();
}

class RadplayKeys : public MusicTest {
  protected:
    Person person;
    std::vector<std::uint8_t> module;

    void SetUp() override {
        MusicTest::SetUp();
        pc::attachHost(&person);
        radplay::stopAfterLoops.reset();
        radplay::recording = true;
        radplay::showProgress = false;
        radplay::readKeys = true;
    }

    // The key typed at `at` seconds; `pressed`, if given, learns when.
    void press(double at, std::uint16_t keyWord, double* pressed = nullptr) {
        person.acts.push_back({at, [this, keyWord, pressed] {
                                   bios::pushKey(keyWord);
                                   if (pressed) *pressed = person.seconds();
                               }});
    }
    void look(double at, std::function<void()> act) { person.acts.push_back({at, std::move(act)}); }

    // Plays the module for `seconds` of tune; the emulated seconds the program ran.
    double play(std::vector<std::uint8_t> bytes, double seconds, int expectedStatus = 0) {
        module = std::move(bytes);
        radplay::moduleFile = module;
        radplay::stopAfterSeconds = seconds;
        person.origin = pc::now();
        EXPECT_EQ(runtime::runProgram(radplay::playModule), expectedStatus);
        EXPECT_EQ(music::tunePlaying, 0);
        EXPECT_EQ(music::playerInstalled, 0);
        return person.seconds();
    }

    // The notes the chip was given, in order, read off the key-ons of channel 0 in the port trace.
    std::vector<Note> notes() const {
        std::vector<Note> found;
        std::uint8_t reg = 0, a0 = 0;
        for (const pc::PortAccess& a : trace) {
            if (!a.isWrite) continue;
            if (a.port == 0x388) reg = a.value;
            if (a.port != 0x389) continue;
            if (reg == 0xA0) a0 = a.value;
            if (reg != 0xB0 || !(a.value & 0x20)) continue;
            const int fnum = (a.value & 3) << 8 | a0;
            const auto n =
                std::find(music::noteFnum.begin(), music::noteFnum.end(), fnum) - music::noteFnum.begin();
            found.push_back(
                {(a.value >> 2 & 7) - 1, int(n - 1) * 4, pc::secondsFromTicks(a.time - person.origin)});
        }
        return found;
    }

    // The first note given at or after `seconds`.
    std::optional<Note> firstNoteFrom(double seconds) const {
        for (const Note& n : notes())
            if (n.seconds >= seconds) return n;
        return std::nullopt;
    }
};

TEST_F(RadplayKeys, LeftAndRightPlayLineZeroOfTheNextPositionsPatternOnTheNextTick) {
    const std::uint16_t left = bios::key::left, right = bios::key::right;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> order;
        int patterns;
        std::vector<std::pair<std::uint16_t, int>> keys; // each key, and the pattern it leads to
    } cases[] = {
        {"forward, then back", {0, 1, 2}, 3, {{right, 1}, {right, 2}, {left, 1}}},
        {"back from the first position: its own pattern again", {0, 1}, 2, {{left, 0}}},
        {"forward from the last position: round to the first", {0, 1}, 2, {{right, 1}, {right, 0}}},
        // Position 1 jumps to 2: forward reaches pattern 1 through the jump, and back passes over it.
        {"over a jump, both ways", {0, 0x82, 1}, 2, {{right, 1}, {left, 0}}},
        // Position 2 jumps back to 1: forward from pattern 1 at the end follows it.
        {"forward through the list's closing jump", {0, 1, 0x81}, 2, {{right, 1}, {right, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.clear();
        std::vector<double> pressed(c.keys.size());
        for (std::size_t k = 0; k < c.keys.size(); ++k)
            press(0.5 + 0.3 * double(k), c.keys[k].first, &pressed[k]);
        play(markedModule(c.order, c.patterns), 0.5 + 0.3 * double(c.keys.size()));
        for (std::size_t k = 0; k < c.keys.size(); ++k) {
            const std::optional<Note> next = firstNoteFrom(pressed[k]);
            ASSERT_TRUE(next) << "key " << k;
            EXPECT_EQ(next->pattern, c.keys[k].second) << "key " << k;
            EXPECT_EQ(next->line, 0) << "key " << k;
            EXPECT_LE(next->seconds - pressed[k], tickSeconds + 0.01)
                << "key " << k << ": read on the next tick";
        }
    }
}

TEST_F(RadplayKeys, SpacePausesInSilenceAndResumesWhereTheTuneStood) {
    double paused = 0, resumed = 0;
    int lineBefore = -1;
    std::vector<int> volumesBefore;
    look(0.45, [&] {
        for (int ch = 0; ch < 9; ++ch) volumesBefore.push_back(chipVolume(ch));
    });
    press(0.5, ' ', &paused);
    look(0.6, [&] { lineBefore = music::currentLine; });
    look(1.4, [&] {
        EXPECT_EQ(music::currentLine, lineBefore) << "the sequencer stands still";
        for (int ch = 0; ch < 9; ++ch) {
            EXPECT_FALSE(keyedOn(ch)) << "channel " << ch;
            EXPECT_EQ(chipVolume(ch), 0) << "channel " << ch << ": the carrier all the way down";
        }
    });
    press(1.5, ' ', &resumed);
    look(1.55, [&] {
        for (int ch = 0; ch < 9; ++ch)
            EXPECT_EQ(chipVolume(ch), volumesBefore.at(std::size_t(ch))) << "channel " << ch;
    });
    // --seconds counts the tune played, the pause left out.
    const double ran = play(markedModule({0}, 1), 1.0);
    const double pause = resumed - paused;
    EXPECT_NEAR(pause, 1.0, 0.05);
    EXPECT_GT(ran, 1.0 + pause);
    EXPECT_LT(ran, 1.0 + pause + 0.05);

    // The lines go on from where the pause found them, none skipped, later by the pause's length.
    std::vector<Note> played = notes();
    ASSERT_GE(played.size(), 6u);
    for (std::size_t i = 0; i < played.size(); ++i) {
        EXPECT_EQ(played[i].pattern, 0);
        EXPECT_EQ(played[i].line, int(i) * 4);
        EXPECT_FALSE(played[i].seconds > paused && played[i].seconds < resumed) << "a note while paused";
    }
    EXPECT_NEAR(played[4].seconds - played[3].seconds, 4 * 2 * tickSeconds + pause, tickSeconds + 0.01);
}

TEST_F(RadplayKeys, QQuitsAtOnce) {
    double pressed = 0;
    press(0.3, 'q', &pressed);
    const double ran = play(markedModule({0}, 1), 5.0);
    EXPECT_TRUE(radplay::quitAsked);
    EXPECT_LT(ran - pressed, 0.01);
    for (int ch = 0; ch < 9; ++ch) EXPECT_FALSE(keyedOn(ch)) << "channel " << ch;
}

// Without a keyboard for the program nothing is read: the tune plays its time to the end.
TEST_F(RadplayKeys, NoKeysReadWithoutAKeyboard) {
    radplay::readKeys = false;
    press(0.3, 'q');
    const double ran = play(markedModule({0}, 1), 0.6);
    EXPECT_FALSE(radplay::quitAsked);
    EXPECT_GT(ran, 0.6);
    EXPECT_EQ(person.acts.size(), 1u) << "the keyboard was looked at";
}

} // namespace
