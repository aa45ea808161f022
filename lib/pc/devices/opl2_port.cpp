// The card between the bus and the chip: port decoding, the chip kept up with emulated time, the
// output stage and the hand-over to the listeners.
#include "pc/devices/opl2_port.h"

#include <algorithm>

namespace pc {

namespace {

// Enough for several frames of the display; the machine normally hands over at every retrace, long
// before this fills.
constexpr std::size_t handOverThreshold = 4096;

// The chip's last slots read their registers in the first master clocks of the next frame (see
// Opl2::frameStartClock), so sample n is complete only that far into sample n + 1.
constexpr Ticks lastReadTicks = Opl2::frameStartClock * Opl2Port::ticksPerMasterClock;

std::uint64_t samplesCompleteBy(Ticks t) {
    return std::uint64_t(std::max<Ticks>(t - lastReadTicks, 0) / Opl2Port::ticksPerSample);
}

} // namespace

void Opl2Port::powerOn() {
    *this = Opl2Port{};
}

void Opl2Port::makeSamplesBefore(std::uint64_t sample) {
    while (samplesMade_ < sample) {
        std::size_t room = handOverThreshold - unsent_.size();
        std::size_t n = std::size_t(std::min<std::uint64_t>(sample - samplesMade_, room));
        std::size_t first = unsent_.size();
        unsent_.resize(first + n);
        chip_.generate(unsent_.data() + first, n);
        output_.process(unsent_.data() + first, unsent_.data() + first, n);
        samplesMade_ += n;
        if (unsent_.size() >= handOverThreshold) handOver();
    }
}

void Opl2Port::handOver() {
    if (unsent_.empty()) return;
    for (SampleSink* sink : listeners_) sink->takeSamples(unsent_.data(), unsent_.size());
    unsent_.clear();
}

void Opl2Port::writePort(std::uint16_t port, std::uint8_t value, Ticks now) {
    if (port == 0x388) {
        address_ = value;
        return;
    }
    registers_[address_] = value;
    makeSamplesBefore(samplesCompleteBy(now));
    // The chip is told where the write lands counted from the start of the frame after the one it
    // makes next: that frame (0..71) or, past the last slots' read time, the one it makes next (-72..-1).
    // The clock is monotonic; if it ever were not, the write lands at the earliest clock the chip takes.
    const Ticks clock = now / ticksPerMasterClock - Ticks(samplesMade_ + 1) * Opl2::clocksPerSample;
    chip_.write(address_, value, int(std::max<Ticks>(clock, -Ticks(Opl2::clocksPerSample))));
}

// Reads of either port give the status register. Its flags (the timers, when they are there) belong to
// the chip's own time: it is brought up to `now` before it answers.
std::uint8_t Opl2Port::readPort(std::uint16_t, Ticks now) {
    makeSamplesBefore(samplesCompleteBy(now));
    return chip_.status();
}

void Opl2Port::catchUp(Ticks now) {
    makeSamplesBefore(samplesCompleteBy(now));
    handOver();
}

void Opl2Port::addListener(SampleSink* sink) {
    if (std::find(listeners_.begin(), listeners_.end(), sink) == listeners_.end()) listeners_.push_back(sink);
}

// A listener that leaves still gets what was made while it listened.
void Opl2Port::removeListener(SampleSink* sink) {
    handOver();
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), sink), listeners_.end());
}

} // namespace pc
