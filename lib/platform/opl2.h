// The YM3812 (OPL2) FM synthesiser: nine two-operator channels, computed one output sample at a time
// at the chip's own rate (master clock / 72) and delivered in the YM3014B DAC's floating-point format.
//
// The model follows the chip's serial structure where it is audible: eighteen operator slots per
// sample, each reading its registers at its own moment of the 72-clock frame, so a write that lands
// in the middle of a frame reaches some slots in this sample and the others in the next one.
// Rhythm mode (register BD bit 5) is accepted but not synthesised.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

class Opl2 {
  public:
    static constexpr unsigned masterClockHz = 3'579'545;
    static constexpr unsigned clocksPerSample = 72;
    static constexpr unsigned sampleRate = 49'716; // masterClockHz / 72, rounded
    static constexpr unsigned channelCount = 9;
    static constexpr unsigned slotCount = 18;

    Opl2();                   // power-on/reset state
    void reset();
    // A register write that lands `clockInSample` master clocks (0..71) into the sample that the next
    // call of nextSample() produces (0 = before anything of that sample is computed).
    void write(std::uint8_t reg, std::uint8_t value, unsigned clockInSample = 0);
    std::int16_t nextSample(); // one output sample at 49,716 Hz
    void generate(std::int16_t* out, std::size_t count);
    // With both timers idle and no flag raised the status register reads 06h.
    std::uint8_t status() const { return 0x06; }

    // The master clock inside the frame at which slot `slot` of the current sample reads `field`;
    // a write landing at or after it reaches that slot one sample later.
    static unsigned slotReadClock(unsigned field, unsigned slot);

  private:
    enum class EgPhase : std::uint8_t { attack, decay, sustain, release };

    struct Operator {
        // Register fields (per slot, including its copy of the channel's frequency and key).
        std::uint8_t mult2 = 1; // multiplier × 2
        bool am = false, vib = false, egt = false, ksr = false;
        std::uint8_t ksl = 0, tl = 0;
        std::uint8_t ar = 0, dr = 0, sl = 0, rr = 0;
        std::uint8_t wave = 0;
        std::uint8_t feedback = 0; // modulators only
        bool additive = false;     // carriers only: the channel's connection bit
        std::uint16_t fnum = 0;
        std::uint8_t block = 0;
        bool key = false;

        // Values derived from the fields whenever one of them changes.
        std::uint32_t increment = 0;   // phase step per sample without vibrato
        std::uint16_t attenuation = 0; // 4·TL + key-scale level, EG units
        std::uint8_t keyScale = 0;     // rate offset from block and F-number
        std::uint8_t sustainLevel = 0; // level ÷ 16 at which decay stops

        // Running state.
        std::uint32_t phase = 0; // 19-bit accumulator
        std::uint16_t level = 511;
        EgPhase eg = EgPhase::release;
        bool keyedOn = false; // key-on seen, not yet taken by the envelope
        std::int16_t out1 = 0, out2 = 0; // last two outputs, for feedback
    };

    // What one register write sets in a slot. Each field is read by the slot at its own clock.
    enum class Field : std::uint8_t { mult, vib, am, egt, ksr, ksl, tl, ar, dr, sl, rr, wave, freq, key, feedback, connection };
    static constexpr std::uint16_t fieldBit(Field f) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(f)); }
    static std::uint16_t fieldsOf(std::uint8_t group);

    struct PendingWrite {
        std::uint8_t group, value, slot;
        std::uint16_t fields; // the fields this write has not reached yet
    };

    void applyToSlot(Operator& op, std::uint8_t group, std::uint8_t value, std::uint16_t fields);
    void refresh(Operator& op) const;
    std::uint32_t slotsOf(std::uint8_t reg) const;

    void clockEnvelope(Operator& op) const;
    unsigned stepShift(unsigned rate, unsigned keyScale) const;
    int operatorOutput(const Operator& op, unsigned phase, unsigned attenuation) const;
    std::uint32_t phaseIncrement(const Operator& op) const;
    unsigned attenuationOf(const Operator& op) const;

    std::array<Operator, slotCount> ops_{};
    // Channels 0-2 hear their modulator one sample late, in FM and in the additive sum.
    std::array<std::int16_t, 3> previousModulator_{};
    std::array<std::int16_t, 3> previousModulatorSum_{};
    std::int32_t lateCarriers_ = 0; // channels 6-8's carriers reach the output one sample late

    bool waveSelect_ = false;
    bool noteSelect_ = false;
    bool deepTremolo_ = false, deepVibrato_ = false;
    std::uint8_t rhythm_ = 0;

    std::uint32_t sample_ = 0; // samples since reset: drives the envelope clock and the LFOs
    // Envelope clock of the current sample.
    bool egTick_ = false;
    std::uint8_t egZeros_ = 0, egPhase2_ = 0;
    std::uint8_t tremolo_ = 0;      // EG units added to operators with AM set
    std::uint8_t vibratoShift_ = 0; // the vibrato offset is the F-number's top bits >> this (8 = none)
    bool vibratoDown_ = false;      // in the falling half of the vibrato cycle

    std::array<PendingWrite, 32> pending_{};
    std::size_t pendingCount_ = 0;
};

} // namespace pc
