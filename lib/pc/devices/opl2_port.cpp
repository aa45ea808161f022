#include "pc/devices/opl2_port.h"

#include <algorithm>

namespace pc {

namespace {

// Enough for several frames of the display; the machine normally hands over at every retrace, long
// before this fills.
constexpr std::size_t handOverThreshold = 4096;

std::uint64_t sampleAt(Ticks t) {
    return std::uint64_t(std::max<Ticks>(t, 0) / Opl2Port::ticksPerSample);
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
    std::uint64_t sample = sampleAt(now);
    makeSamplesBefore(sample);
    // The clock is monotonic, so the write's sample is the next one the chip makes; if it ever were
    // not, the write lands at the start of the next sample rather than in the past.
    unsigned clockInSample =
        sample == samplesMade_ ? unsigned((now % ticksPerSample) / ticksPerMasterClock) : 0;
    chip_.write(address_, value, clockInSample);
}

// Reads of either port give the status register. Its flags (the timers, when they are there) belong to
// the chip's own time: it is brought up to `now` before it answers.
std::uint8_t Opl2Port::readPort(std::uint16_t, Ticks now) {
    makeSamplesBefore(sampleAt(now));
    return chip_.status();
}

void Opl2Port::catchUp(Ticks now) {
    makeSamplesBefore(sampleAt(now));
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
