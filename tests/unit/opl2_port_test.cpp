// The FM card on the PC's bus: writes take effect at the sample their emulated time falls in, the
// output is made lazily but only ever from emulated time and passes the card's output stage, and
// status reads come from the chip.
#include <algorithm>
#include <vector>

#include "bios/power_on.h"
#include "host/core/sound_record.h"
#include "pc/devices/ac_coupling.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2.h"
#include "pc/devices/opl2_port.h"
#include "pc/pc.h"
#include "pc_fixture.h"

namespace {

using pc::Ticks;
constexpr Ticks perSample = pc::Opl2Port::ticksPerSample;
// The last slots of a sample read their registers up to 18 master clocks into the next one.
constexpr Ticks lastReadTicks = 18 * pc::Opl2Port::ticksPerMasterClock;

// How many samples are complete at `t`: sample n at 288 (n + 1) + 72.
std::size_t completeBy(Ticks t) {
    return std::size_t(std::max<Ticks>(t - lastReadTicks, 0) / perSample);
}

struct Listener : pc::SampleSink {
    std::vector<std::int16_t> samples;
    void takeSamples(const std::int16_t* s, std::size_t count) override {
        samples.insert(samples.end(), s, s + count);
    }
};

struct Write {
    Ticks time; // of the data-port write
    std::uint8_t reg, value;
};

// A plain two-operator tone on channel 0, everything but the key.
const std::vector<std::pair<std::uint8_t, std::uint8_t>> instrument = {
    {0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF4},
    {0x63, 0xF4}, {0x80, 0x77}, {0x83, 0x77}, {0xC0, 0x00}, {0xA0, 0x41},
};
constexpr std::uint8_t keyOnBlock4 = 0x32; // key on, block 4, F-number bits 8-9 = 2: about 438 Hz

class Opl2PortTest : public ScratchDirectoryTest {
  protected:
    Listener listener;
    std::vector<pc::PortAccess> trace;

    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        pc::disableInterrupts(); // no timer handler spending time between the test's accesses
        pc::opl2Port().addListener(&listener);
        pc::tracePorts(&trace);
    }

    // Through the ports, so that the data write happens at exactly `t`.
    static void writeAt(Ticks t, std::uint8_t reg, std::uint8_t value) {
        pc::idleUntil(t - pc::portAccessTicks);
        ASSERT_EQ(pc::now(), t - pc::portAccessTicks);
        pc::outPort(0x388, reg);
        pc::outPort(0x389, value);
    }

    static void writeNow(std::uint8_t reg, std::uint8_t value) {
        pc::outPort(0x388, reg);
        pc::outPort(0x389, value);
    }

    // The data writes the card saw, with their times, from the port trace.
    std::vector<Write> dataWrites() const {
        std::vector<Write> writes;
        std::uint8_t reg = 0;
        for (const pc::PortAccess& a : trace) {
            if (!a.isWrite) continue;
            if (a.port == 0x388) reg = a.value;
            if (a.port == 0x389) writes.push_back({a.time, reg, a.value});
        }
        return writes;
    }

    // Everything made up to `t`, handed over.
    std::vector<std::int16_t> playUntil(Ticks t) {
        pc::idleUntil(t);
        pc::opl2Port().catchUp(pc::now());
        return listener.samples;
    }
};

// The chip on its own, `total` samples long, made frame by frame: before each frame it is told every
// write landing up to the end of the frame after, at the master clock the write's time falls on.
std::vector<std::int16_t> chipAlone(const std::vector<Write>& writes, std::size_t total) {
    pc::Opl2 chip;
    std::vector<std::int16_t> out(total);
    std::size_t next = 0;
    for (std::size_t frame = 0; frame < total; ++frame) {
        const Ticks followingFrameClock = Ticks(frame + 1) * pc::Opl2::clocksPerSample;
        for (; next < writes.size(); ++next) {
            const Ticks clock = writes[next].time / pc::Opl2Port::ticksPerMasterClock;
            if (clock >= followingFrameClock + pc::Opl2::clocksPerSample) break;
            chip.write(writes[next].reg, writes[next].value, int(clock - followingFrameClock));
        }
        out[frame] = chip.nextSample();
    }
    return out;
}

// What the card puts out for the same writes: the chip's output through the output stage, from power-on.
std::vector<std::int16_t> cardOutput(const std::vector<Write>& writes, std::size_t total) {
    std::vector<std::int16_t> out = chipAlone(writes, total);
    pc::AcCoupling(pc::Opl2::sampleRate).process(out.data(), out.data(), out.size());
    return out;
}

struct KeyOnTime {
    Ticks sample;
    Ticks offset; // ticks into the sample
};

class KeyOnTimingTest : public Opl2PortTest, public ::testing::WithParamInterface<KeyOnTime> {};

TEST_P(KeyOnTimingTest, KeyOnSoundsFromTheSampleItsTimeFallsIn) {
    for (auto [reg, value] : instrument) writeNow(reg, value);
    Ticks keyOn = GetParam().sample * perSample + GetParam().offset;
    writeAt(keyOn, 0xB0, keyOnBlock4);
    std::vector<std::int16_t> heard = playUntil(keyOn + pc::ticksFromSeconds(0.05));
    ASSERT_EQ(heard.size(), completeBy(pc::now()));

    std::vector<Write> writes = dataWrites();
    ASSERT_EQ(writes.back().time, keyOn);
    std::vector<std::int16_t> expected = cardOutput(writes, heard.size());
    EXPECT_EQ(heard, expected);

    // The key sounds at all, and not before its sample: the same key-on a sample late, or early,
    // makes different output.
    EXPECT_NE(expected, cardOutput(std::vector<Write>(writes.begin(), writes.end() - 1), heard.size()));
    for (Ticks shift : {-perSample, perSample}) {
        std::vector<Write> moved = writes;
        moved.back().time += shift;
        EXPECT_NE(expected, cardOutput(moved, heard.size())) << "key-on moved by " << shift << " ticks";
    }
    // Nothing of the key before its sample.
    std::vector<std::int16_t> unkeyed =
        cardOutput(std::vector<Write>(writes.begin(), writes.end() - 1), heard.size());
    std::size_t n = std::size_t(GetParam().sample);
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + n, unkeyed.begin()));
}

INSTANTIATE_TEST_SUITE_P(Times, KeyOnTimingTest,
                         ::testing::Values(KeyOnTime{1000, 0}, KeyOnTime{1000, 4}, KeyOnTime{1001, 150},
                                           KeyOnTime{4321, 287}, KeyOnTime{4322, 3}));

// A note, a pitch bend, a level change and a key-off at arbitrary times: what the card plays does not depend
// on how often anybody asked it to catch up (which is all that differs between fast and realtime runs).
TEST_F(Opl2PortTest, OutputDependsOnlyOnWriteTimes) {
    auto play = [this](bool catchUpOften) {
        bios::powerOn();
        pc::disableInterrupts();
        listener.samples.clear();
        trace.clear();
        pc::opl2Port().addListener(&listener);
        for (auto [reg, value] : instrument) writeNow(reg, value);
        const Write script[] = {
            {50'001, 0xB0, keyOnBlock4},
            {333'333, 0xA0, 0x81},
            {333'400, 0xB0, 0x33},
            // Lands at master clock 4 of sample 2000, in time for the modulator's read in sample 1999.
            {288 * 2000 + 16, 0x40, 0x20},
            {700'000, 0xB0, 0x13}};
        for (const Write& w : script) {
            writeAt(w.time, w.reg, w.value);
            if (catchUpOften) {
                pc::opl2Port().catchUp(pc::now());
                pc::inPort(0x388);
            }
        }
        return playUntil(1'000'000);
    };
    std::vector<std::int16_t> rarely = play(false);
    std::vector<Write> writes = dataWrites();
    std::vector<std::int16_t> often = play(true);
    ASSERT_EQ(rarely.size(), completeBy(1'000'000));
    EXPECT_EQ(rarely, often);
    EXPECT_EQ(rarely, cardOutput(writes, rarely.size()));
    EXPECT_NE(rarely, std::vector<std::int16_t>(rarely.size(), rarely.front())); // it did play something
}

TEST_F(Opl2PortTest, StatusPortsGiveTheChipsStatus) {
    const std::uint8_t chipStatus = pc::Opl2{}.status();
    EXPECT_EQ(chipStatus, 0x06); // idle timers, no flags
    EXPECT_EQ(pc::inPort(0x388), chipStatus);
    EXPECT_EQ(pc::inPort(0x389), chipStatus);
    for (auto [reg, value] : instrument) writeNow(reg, value);
    writeNow(0xB0, keyOnBlock4);
    EXPECT_EQ(pc::inPort(0x388), chipStatus);
    EXPECT_EQ(pc::opl2Port().address(), 0xB0); // a status read leaves the register-number latch alone
    EXPECT_EQ(pc::opl2Port().registerValue(0xB0), keyOnBlock4);
    EXPECT_EQ(pc::opl2Port().registerValue(0x20), 0x01);
}

// Samples are made as emulated time passes, one for every 288 ticks: sample n is complete once its
// last slots have read their registers, at 288 (n + 1) + 72. The retrace events keep the card caught up
// to within a frame without any writes.
TEST_F(Opl2PortTest, CatchUpMakesOneSampleForEvery288Ticks) {
    const Ticks frame = pc::ticksFromSeconds(1 / 70.0);
    for (Ticks t : {Ticks(288 * 100 - 1), Ticks(288 * 100), Ticks(288 * 100 + 71), Ticks(288 * 100 + 72),
                    Ticks(100'000), Ticks(288 * 5000 - 1), Ticks(288 * 5000 + 72), pc::ticksFromSeconds(1.0),
                    pc::ticksFromSeconds(2.5)}) {
        ASSERT_GE(t, pc::now());
        pc::idleUntil(t);
        ASSERT_EQ(pc::now(), t);
        EXPECT_LE(listener.samples.size(), completeBy(pc::now())) << "at " << t;
        EXPECT_GE(listener.samples.size() + std::size_t(frame / perSample) + 1, completeBy(pc::now()))
            << "the retraces did not keep the card caught up, at " << t;
        pc::opl2Port().catchUp(pc::now());
        EXPECT_EQ(pc::opl2Port().samplesMade(), completeBy(pc::now())) << "at " << t;
        EXPECT_EQ(listener.samples.size(), pc::opl2Port().samplesMade()) << "at " << t;
    }
}

std::uint32_t le(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return v;
}

// What --record writes: the chip's own output through the card's output stage, sample for sample, at
// the chip's own rate.
TEST_F(Opl2PortTest, RecordingIsTheCardsOutput) {
    auto created = host::Recording::create("rec.wav");
    ASSERT_TRUE(created) << created.reason();
    std::unique_ptr<host::Recording> recording = std::move(*created);
    pc::opl2Port().addListener(recording.get());
    for (auto [reg, value] : instrument) writeNow(reg, value);
    writeAt(40'000, 0xB0, keyOnBlock4);
    writeAt(400'123, 0x43, 0x08);
    writeAt(812'345, 0xB0, 0x12);
    pc::idleUntil(1'234'567);
    pc::opl2Port().catchUp(pc::now());
    pc::opl2Port().removeListener(recording.get());
    const host::Status finished = recording->finish();
    ASSERT_TRUE(finished) << finished.reason();

    std::string file = contents("rec.wav");
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(le(file, 20, 2), 1u);      // PCM
    EXPECT_EQ(le(file, 22, 2), 1u);      // mono
    EXPECT_EQ(le(file, 24, 4), 49'716u); // the chip's rate, not resampled
    EXPECT_EQ(le(file, 34, 2), 16u);
    const std::size_t count = std::size_t(1'234'567 / perSample);
    ASSERT_EQ(le(file, 40, 4), 2 * count);
    ASSERT_EQ(file.size(), 44 + 2 * count);
    std::vector<std::int16_t> recorded(count);
    for (std::size_t i = 0; i < count; ++i) recorded[i] = std::int16_t(le(file, 44 + 2 * i, 2));
    EXPECT_EQ(recording->samplesWritten(), count);

    std::vector<std::int16_t> expected = cardOutput(dataWrites(), count);
    EXPECT_EQ(recorded, expected);
    EXPECT_NE(expected, std::vector<std::int16_t>(count, 0));
}

// A note silenced the way the player does it (every register from 20h to F5h written 0): with its
// F-number at 0 the phase stops and with release rate 0 the envelope holds, so the chip goes on putting
// out one value for ever. What is recorded decays from that value to silence.
TEST_F(Opl2PortTest, ALevelTheChipHoldsDecaysToSilenceInTheRecording) {
    auto created = host::Recording::create("card.wav");
    ASSERT_TRUE(created) << created.reason();
    std::unique_ptr<host::Recording> recording = std::move(*created);
    pc::opl2Port().addListener(recording.get());
    for (auto [reg, value] : {std::pair{0x20, 0x01},
                              {0x23, 0x01},
                              {0x40, 0x10},
                              {0x43, 0x00},
                              {0x60, 0xF4},
                              {0x63, 0xF4},
                              {0x80, 0x70},
                              {0x83, 0x70},
                              {0xA0, 0x41},
                              {0xB0, 0x32}})
        writeNow(std::uint8_t(reg), std::uint8_t(value));
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.3));
    for (int reg = 0x20; reg <= 0xF5; ++reg) writeNow(std::uint8_t(reg), 0);
    const std::size_t silencedAt = std::size_t(pc::now() / perSample) + 1;
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(1.0));
    pc::opl2Port().catchUp(pc::now());
    pc::opl2Port().removeListener(recording.get());
    const host::Status finished = recording->finish();
    ASSERT_TRUE(finished) << finished.reason();

    const std::vector<std::int16_t> raw = chipAlone(dataWrites(), listener.samples.size());
    const double rate = pc::Opl2::sampleRate;
    ASSERT_GT(raw.size(), silencedAt + std::size_t(rate / 2));
    const std::int16_t held = raw.back();
    ASSERT_NE(held, 0) << "the chip should hold a level after this silencing";
    EXPECT_TRUE(std::all_of(raw.begin() + std::ptrdiff_t(silencedAt) + 8, raw.end(),
                            [&](std::int16_t s) { return s == held; }));

    const std::string bytes = contents("card.wav");
    ASSERT_EQ(bytes.size(), 44 + 2 * raw.size());
    auto recorded = [&](std::size_t i) {
        return std::int16_t(std::uint8_t(bytes[44 + 2 * i]) | std::uint8_t(bytes[45 + 2 * i]) << 8);
    };
    // Half a second after the silencing (15 time constants) nothing is left of the held level.
    for (std::size_t i = silencedAt + std::size_t(rate / 2); i < raw.size(); ++i)
        ASSERT_EQ(recorded(i), 0) << "sample " << i << " of a held " << held;
}

TEST_F(Opl2PortTest, RecordingThatCannotBeWrittenSaysSo) {
    auto missing = host::Recording::create("no/such/directory/rec.wav");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.reason().find("no/such/directory/rec.wav"), std::string::npos) << missing.reason();

    auto createdFull = host::Recording::create("/dev/full");
    ASSERT_TRUE(createdFull) << createdFull.reason(); // the device opens; it is the writing that fails
    std::unique_ptr<host::Recording> full = std::move(*createdFull);
    pc::opl2Port().addListener(full.get());
    pc::idleUntil(pc::ticksFromSeconds(1.0));
    pc::opl2Port().removeListener(full.get());
    const host::Status finished = full->finish();
    EXPECT_FALSE(finished);
    EXPECT_NE(finished.reason().find("/dev/full"), std::string::npos) << finished.reason();
}

} // namespace
