// The YM3812 (OPL2) FM synthesiser: nine two-operator channels, computed one output sample at a time
// at the chip's own rate (master clock / 72) and delivered in the YM3014B DAC's floating-point format.
//
// The chip works through its eighteen operator slots one after another, four master clocks each, and
// every slot reads its registers at its own moment of the 72-clock frame; the last slots of a frame
// read theirs only in the first clocks of the next one. A write that lands in a frame therefore reaches
// some slots in that frame's sample, others in the next one, and the last slots of the frame before
// still; the `clock` argument of write() says where the write lands. The read times were
// measured on a gate-level model of the die (tests/unit/opl2_reference_test.cpp, opl2_timing_test.cpp).
//
// Rhythm mode (register BD bit 5) is accepted and stored, but not synthesised.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pc {

struct Opl2Tables;

class Opl2 {
  public:
    static constexpr unsigned masterClockHz = 3'579'545;
    static constexpr unsigned clocksPerSample = 72;
    static constexpr unsigned sampleRate = 49'716; // masterClockHz / 72, rounded
    static constexpr unsigned channelCount = 9;
    static constexpr unsigned slotCount = 18;

    Opl2(); // power-on/reset state
    void reset();
    // A write landing at this clock of a frame reaches every slot from that frame's sample on: the
    // last slots of the frame before have read their registers (by clock 18), the first slot of this
    // one has not yet (clock 22).
    static constexpr int frameStartClock = 18;
    // A register write landing `clock` master clocks after the start of the frame that follows the one
    // the next call of nextSample() computes (0..71: in that frame; −72..−1: in the frame computed
    // next). Writes are told up to a frame ahead so that the slots which read theirs in the first clocks
    // of the following frame can still take them.
    void write(std::uint8_t reg, std::uint8_t value, int clock = frameStartClock);
    std::int16_t nextSample(); // one output sample at 49,716 Hz
    void generate(std::int16_t* out, std::size_t count);
    // With both timers idle and no flag raised the status register reads 06h (bits 7-5 are the IRQ
    // and timer flags; the timer registers 02-04 are accepted but the timers are not run).
    std::uint8_t status() const { return 0x06; }

  private:
    enum class EgPhase : std::uint8_t { attack, decay, sustain, release };
    // The envelope's attenuation, 0 (full level) to 511. Out of attack a level with its top six bits set
    // is silent (fadedOut()); the envelope clock then turns it off at the top.
    static constexpr std::uint16_t silentLevel = 504, offLevel = 511;

    // What one register write sets in a slot. The fields of an operator register share their slot's
    // read time; those of a channel register each have their own.
    enum class Field : std::uint8_t {
        mult,
        vib,
        am,
        egt,
        ksr,
        ksl,
        tl,
        ar,
        dr,
        sl,
        rr,
        wave,
        freq,
        key,
        feedback,
        connection,
        count
    };
    static constexpr std::uint16_t bit(Field f) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(f));
    }

    // One cache line per operator, with what every sample touches at the front.
    struct alignas(64) Operator {
        // Read and written by every sample.
        std::uint32_t phase = 0;                   // 19-bit accumulator
        std::uint32_t step = 0;                    // the phase step with the current vibrato offset
        std::uint16_t levelAttenuation = offLevel; // level + attenuation, all but the tremolo
        std::int16_t out1 = 0, out2 = 0;           // last two outputs, for feedback
        // The feedback sum is masked to 0 without feedback and shifted right by this with it.
        std::int16_t feedbackMask = 0;
        std::uint8_t feedbackShift = 9;
        std::uint8_t tremoloMask = 0; // all ones with AM set: selects the tremolo depth
        std::uint16_t waveOffset = 0; // where the waveform starts in the table: 1024 · wave
        bool additive = false;        // used by carriers: the channel's connection bit
        // Summaries of the envelope and key state, brought up to date by settle() whenever their
        // inputs change. levelAttenuation stops at offLevel, where the output has gone silent.
        bool off = true;       // the envelope is off: silent until the next key-on
        bool muted = true;     // out of the sum: fadedOut()
        bool eventful = false; // the envelope clock has something to do, or a phase reset is due
        // Eventful, but all a clock can do is step the level at stepRate (the current phase's
        // rate): no key change or phase reset pending, no phase boundary reached. Most clocks of
        // a decay or release take no step at all, and advance() can then leave the operator alone.
        bool onlySteps = false;
        std::uint8_t stepRate = 0;

        // Register fields (per slot, including its own copy of the channel's frequency and key).
        std::uint8_t mult2 = 1; // multiplier × 2
        bool am = false, vib = false, egt = false, ksr = false;
        std::uint8_t ksl = 0, tl = 0;
        std::uint8_t ar = 0, dr = 0, sl = 0, rr = 0;
        std::uint8_t feedback = 0; // used by modulators
        std::uint16_t fnum = 0;
        std::uint8_t block = 0;
        bool key = false;

        // Derived from the fields whenever one of them changes, so that a sample only adds them up.
        std::uint32_t increment = 0;   // phase step per sample without vibrato
        std::uint16_t attenuation = 0; // 4·TL + key-scale level, EG units
        std::uint8_t keyScale = 0;     // rate offset from block and F-number
        std::uint8_t sustainLevel = 0; // level / 16 at which the decay stops
        // Effective rate 4·R + keyScale (at most 63) by envelope phase; 0 holds the level.
        std::array<std::uint8_t, 4> rate{};
        bool instantAttack = false; // a key-on jumps straight to full level

        // The envelope.
        std::uint16_t level = offLevel;
        EgPhase eg = EgPhase::release;
        bool keyChanged = false; // key-on or key-off not yet taken by the envelope clock
        bool phaseReset = false; // key-on not yet taken by the phase generator
    };
    static_assert(sizeof(Operator) == 64);

    // Channel c's operators are slots c mod 3 + 6·⌊c/3⌋ (modulator) and that + 3 (carrier); keeping
    // them together lets a sample walk the channels in order without looking slots up.
    struct Channel {
        Operator mod, car;
    };

    // The envelope generator's shared clock for one sample: the step it gives each effective rate
    // (4·R + key scale, 0-63), 0 for none, else log2(step) + 1. There are only so many different
    // clocks, so each one is a row of a table worked out when compiling (see egClockOf()).
    struct EgClock {
        const std::uint8_t* stepShift = nullptr; // 64 entries, by rate
    };

    // A write, or the part of one, that reaches its slot from the sample `frame` on.
    struct PendingWrite {
        std::uint32_t frame;
        std::uint8_t group, value, slot; // slot noSlot: a global register, `group` is its number
        std::uint16_t fields;
    };
    static constexpr std::uint8_t noSlot = 0xFF;

    static std::int64_t firstFrameReached(std::uint8_t group, Field field, unsigned slot, std::int64_t frame,
                                          unsigned clock);
    static std::uint16_t fieldsOf(std::uint8_t group);
    static unsigned channelReadClock(Field field, unsigned slot);
    std::uint32_t slotsOf(std::uint8_t reg) const;
    void defer(std::uint32_t frame, std::uint8_t group, std::uint8_t value, std::uint8_t slot,
               std::uint16_t fields);
    void applyGlobal(std::uint8_t reg, std::uint8_t value);
    Operator& slot(unsigned slot);
    void applyToSlot(unsigned slot, std::uint8_t group, std::uint8_t value, std::uint16_t fields);
    void refresh(Operator& op, unsigned lfoGroup) const;
    static void settle(Operator& op);

    bool canSleep(unsigned channel) const;
    void wake(unsigned channel);
    static EgClock egClockOf(std::uint32_t sample);
    // Where the envelope's phases end, for the envelope clock and for settle()'s look ahead.
    static bool attackDone(const Operator& op);
    static bool decayDone(const Operator& op);
    static bool fadedOut(const Operator& op);
    static void stepLevel(Operator& op, unsigned shift);
    static void takeKeyChange(Operator& op, EgClock clock);
    static void clockEnvelope(Operator& op, EgClock clock);
    static void advance(Operator& op, EgClock clock);
    void advanceClocks();
    void skipSilence(std::int16_t* out, std::size_t count);
    // The output accumulator of a sample, and what reaches it only after it has gone to the DAC.
    struct Mix {
        std::int32_t now = 0, late = 0;
    };
    template <unsigned channel>
    void mixChannel(Mix& mix);
    template <unsigned... channel>
    void mixChannels(Mix& mix, std::integer_sequence<unsigned, channel...>);
    std::uint32_t phaseIncrement(const Operator& op, unsigned lfoGroup) const;
    int operatorOutput(const Operator& op, unsigned phase, unsigned tremolo) const;
    static int silentOutput(unsigned wave, unsigned phase);

    const Opl2Tables* tables_;
    std::array<Channel, channelCount> channels_{};
    // Channels 0-2 hear their modulator one sample late, in FM and in the additive sum.
    std::array<int, 3> previousModulator_{};
    std::array<int, 3> previousModulatorSum_{};
    std::int32_t lateCarriers_ = 0; // channels 6-8's carriers reach the output one sample late

    bool waveSelect_ = false;
    bool noteSelect_ = false;
    // The depth bits of register BD. Slots 12-17 and 0-2 take a write to BD one sample before slots
    // 3-11 (see lfoGroupOf()): the first of these is that of slots 3-11.
    struct LfoDepth {
        bool tremolo = false, vibrato = false;
    };
    std::array<LfoDepth, 2> depth_{};
    std::uint8_t rhythm_ = 0;  // stored only
    std::uint8_t timers_[3]{}; // registers 02-04, stored only

    std::uint32_t sample_ = 0; // samples since reset: drives the envelope clock and the LFOs
    EgClock egClock_{};
    // The modulators of channels 0-2 are computed last in a sample, after the envelope clock has
    // moved on: their envelopes step with the clock of the sample to come (nextEgClock_).
    EgClock nextEgClock_{};
    // The LFOs as the three groups of slots see them (lfoGroupOf()): slots 3-11; 12-17, which take BD
    // depth changes a sample early; 0-2, which also take each new LFO value a sample early.
    static constexpr unsigned lfoGroups = 3;
    std::array<std::uint8_t, lfoGroups> tremolo_{}; // EG units added to operators with AM set
    // The vibrato offset is the F-number's top bits >> this (8 = none).
    std::array<std::uint8_t, lfoGroups> vibratoShift_{8, 8, 8};
    std::array<bool, lfoGroups> vibratoDown_{}; // in the falling half of the vibrato cycle
    bool lfoStale_ = true; // the three above are to be worked out afresh at the next sample

    std::uint16_t asleep_ = 0; // channels not computed until a write reaches them
    std::array<std::uint32_t, channelCount> asleepSince_{};

    std::vector<PendingWrite> pending_; // in the order written
};

} // namespace pc
