// The AdLib card: its two ports, the register-number latch and the data port, in front of the FM chip.
// Reads of either port give the chip's status register. What the card puts out is the chip's output
// through the card's output stage (ac_coupling.h), worked out once for all who listen.
//
// The chip's output is made lazily, on the emulated clock alone: when a write arrives, every sample
// complete by then is made first, and the write then lands at its own master clock (see
// Opl2::write()); as time passes without writes, the machine lets the card catch up. Sample n's frame
// covers ticks [288n, 288(n+1)), and its last slots read their registers up to 18 master clocks into
// the next frame, so it is complete at 288(n+1) + 72. What the card produces depends only on when the
// program wrote what, never on when the host got round to asking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/devices/ac_coupling.h"
#include "pc/devices/opl2.h"
#include "pc/machine.h"

namespace pc {

// Whoever listens to the card (a recorder, the sound card): every sample the card puts out since its
// power-on, in order, at the chip's own rate. Called on the PC's thread, from inside a platform call.
class SampleSink {
  public:
    virtual ~SampleSink() = default;
    virtual void takeSamples(const std::int16_t* samples, std::size_t count) = 0;
};

class Opl2Port final : public Device {
  public:
    // The register-number latch and the data port (AdLib manual: base 388h, the chip's A0 the port's
    // lowest bit).
    static constexpr PortRange ports{0x388, 0x389};
    // The chip's master clock is the crystal divided by 4; a sample is 72 master clocks.
    static constexpr Ticks ticksPerMasterClock = 4;
    static constexpr Ticks ticksPerSample = ticksPerMasterClock * Opl2::clocksPerSample;

    void powerOn(); // the chip reset, its sample clock at 0, the capacitor discharged, nobody listening yet
    std::uint8_t readPort(std::uint16_t port, Ticks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Ticks now) override;

    // Makes every sample complete by `now` (see above) and hands all samples made so far to the listeners.
    void catchUp(Ticks now) override;
    std::uint64_t samplesMade() const { return samplesMade_; }

    void addListener(SampleSink* sink);
    void removeListener(SampleSink* sink);

    // What the chip was last told at each register number, for inspection.
    std::uint8_t registerValue(std::uint8_t reg) const { return registers_[reg]; }
    std::uint8_t address() const { return address_; }

  private:
    void makeSamplesBefore(std::uint64_t sample);
    void handOver();

    std::uint8_t address_ = 0;
    std::array<std::uint8_t, 256> registers_{};
    Opl2 chip_;
    AcCoupling output_{Opl2::sampleRate};
    std::uint64_t samplesMade_ = 0;
    // Made (through the output stage) but not yet handed over: listeners get samples in retrace-sized
    // blocks, not one write's worth at a time, which keeps the audio path's per-call work in proportion.
    std::vector<std::int16_t> unsent_;
    std::vector<SampleSink*> listeners_;
};

} // namespace pc
