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

// ---- The register map ----------------------------------------------------------------------------
// Every register the chip decodes, what it addresses and which bits of its value each of its fields
// takes (opl2-facts.md §2, [N][Y][D] agree), and when the slots read each field. Numbers outside it
// (00, 05-07, 09-1F, D0-DF, …) are not decoded.
namespace opl2 {

// What a register number addresses. A per-operator register is a group of 32 numbers whose low five
// bits (the offset) pick a slot (slotOfOffset()), a per-channel register a group of 16 whose low four
// bits pick a channel (channelOfOffset()); a global one is a single number.
enum class Scope : std::uint8_t { global, perOperator, perChannel };

// clang-format off
enum class Field : std::uint8_t {
    waveSelect, timer1, timer2, timerControl, noteSelect, amDepth, vibDepth, rhythm, // global
    am, vib, egt, ksr, mult, ksl, tl, ar, dr, sl, rr, wave,                          // per operator
    fnumLow, fnumHigh, block, key, feedback, connection,                             // per channel
    count
};
// clang-format on

struct RegisterField {
    std::uint8_t reg; // the register; for a group, its first number
    Scope scope;
    Field field;
    std::uint8_t shift, width; // the bits of the value that the field takes
    // For a field of a per-operator or per-channel register, the clock of its frame at which the first
    // slot in the pipeline reads it; every slot after it reads four clocks later. A global field is
    // taken from the frame its write lands in (see Opl2::writeGlobal()).
    std::uint8_t readClock;

    constexpr std::uint8_t of(std::uint8_t value) const {
        return static_cast<std::uint8_t>((value >> shift) & ((1u << width) - 1));
    }
};

// One row per field, in the order of Field: register, scope, field, its bits (shift, width) and its
// read clock. The operator registers' read clock was found on the die model with writes landing at
// clocks 2, 6, …, 70 (die-timing cases write-tl-slot4, write-mult-slot4 and write-ar-slot3); the
// fields of a channel register each have their own.
// clang-format off
constexpr std::array<RegisterField, static_cast<std::size_t>(Field::count)> registerMap{{
    {0x01, Scope::global,      Field::waveSelect,   5, 1,  0}, // WSE: while clear, writes to E0-F5 are dropped
    {0x02, Scope::global,      Field::timer1,       0, 8,  0}, // the timers are stored, not run
    {0x03, Scope::global,      Field::timer2,       0, 8,  0},
    {0x04, Scope::global,      Field::timerControl, 0, 8,  0},
    {0x08, Scope::global,      Field::noteSelect,   6, 1,  0}, // NTS (bit 7, CSM, is not emulated)
    {0xBD, Scope::global,      Field::amDepth,      7, 1,  0},
    {0xBD, Scope::global,      Field::vibDepth,     6, 1,  0},
    {0xBD, Scope::global,      Field::rhythm,       0, 6,  0}, // rhythm mode and the drums: stored only
    {0x20, Scope::perOperator, Field::am,           7, 1, 22},
    {0x20, Scope::perOperator, Field::vib,          6, 1, 22},
    {0x20, Scope::perOperator, Field::egt,          5, 1, 22},
    {0x20, Scope::perOperator, Field::ksr,          4, 1, 22},
    {0x20, Scope::perOperator, Field::mult,         0, 4, 22},
    {0x40, Scope::perOperator, Field::ksl,          6, 2, 22},
    {0x40, Scope::perOperator, Field::tl,           0, 6, 22},
    {0x60, Scope::perOperator, Field::ar,           4, 4, 22},
    {0x60, Scope::perOperator, Field::dr,           0, 4, 22},
    {0x80, Scope::perOperator, Field::sl,           4, 4, 22},
    {0x80, Scope::perOperator, Field::rr,           0, 4, 22},
    {0xE0, Scope::perOperator, Field::wave,         0, 2, 22},
    {0xA0, Scope::perChannel,  Field::fnumLow,      0, 8, 60}, // F-number bits 7-0
    {0xB0, Scope::perChannel,  Field::fnumHigh,     0, 2, 60}, // F-number bits 9-8
    {0xB0, Scope::perChannel,  Field::block,        2, 3, 60},
    {0xB0, Scope::perChannel,  Field::key,          5, 1, 60},
    {0xC0, Scope::perChannel,  Field::feedback,     1, 3, 24},
    {0xC0, Scope::perChannel,  Field::connection,   0, 1, 48},
}};
// clang-format on

constexpr const RegisterField& fieldOf(Field field) {
    return registerMap[static_cast<std::size_t>(field)];
}

// How many register numbers a register of the scope spans, from its first.
constexpr unsigned numbersOf(Scope scope) {
    return scope == Scope::perOperator ? 32 : scope == Scope::perChannel ? 16 : 1;
}

// Operator register offset → slot, or −1 where the chip decodes none: offsets 00-05, 08-0D and 10-15
// are slots 0-17 (opl2-facts.md §2.1).
constexpr int slotOfOffset(unsigned offset) {
    if (offset >= 0x16 || offset % 8 >= 6) return -1;
    return static_cast<int>(offset % 8 + 6 * (offset / 8));
}

// Channel register offset → channel, or −1. Offsets 9-B and E-F alias channels 0-2 and 0-1 because the
// die decodes only some of the address bits (opl2-facts.md §2.3, [D]).
constexpr int channelOfOffset(unsigned offset) {
    if (offset < 9) return static_cast<int>(offset);
    if (offset <= 0xB) return static_cast<int>(offset - 9);
    if (offset >= 0xE) return static_cast<int>(offset - 0xE);
    return -1;
}

// A set of fields, one bit each.
using FieldSet = std::uint32_t;
static_assert(static_cast<unsigned>(Field::count) <= 32);
constexpr FieldSet bit(Field field) {
    return FieldSet{1} << static_cast<unsigned>(field);
}

} // namespace opl2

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

    using Field = opl2::Field;
    using FieldSet = opl2::FieldSet;

    // One cache line per operator, with what every sample touches at the front.
    struct alignas(64) Operator {
        // Read by every sample, in the forms it uses them in.
        // Everything that attenuates the output (level, TL and key scaling, with AM the tremolo) in
        // the log-sin table's units, 8 per envelope unit, so that a sample adds it as it stands.
        std::uint16_t logAttenuation = 8 * offLevel;
        std::uint16_t waveOffset = 0; // where the waveform starts in the table: 1024 · wave
        // The last output, and the last two added up for feedback; written by every sample.
        std::int16_t out1 = 0, feedbackSum = 0;
        // The feedback sum, shifted right by 9 − feedback, is the sum times this shifted right by 9:
        // 2^feedback, or 0 without feedback. Used by modulators.
        std::int32_t feedbackFactor = 0;
        // The channel's connection bit as two masks for the modulator's output: fmMask is all ones in
        // FM, where it goes into the carrier's phase, additiveMask in additive connection, where it
        // goes into the sum. Used by carriers.
        std::int32_t fmMask = -1, additiveMask = 0;
        std::int32_t audibleMask = 0; // all ones while the operator reaches the sum: not fadedOut()
        // Where the envelope clock's row is read for this operator: the current phase's rate when a
        // step of the level is all a clock can do (no key change or phase reset pending, no phase
        // boundary reached), 0, a rate that never steps, when it has nothing to do (an envelope off,
        // or held in sustain), and an entry that no rate uses, set in every row, when it has more to
        // do. Most clocks of a decay or release take no step at all, and one look at the row then
        // leaves the operator be.
        std::uint8_t egIndex = 0;

        // Summaries of the envelope and key state, brought up to date by settle() whenever their
        // inputs change.
        std::uint16_t levelAttenuation = offLevel; // level + attenuation up to offLevel, where all is silent
        bool off = true;                           // the envelope is off: silent until the next key-on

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
    // (4·R + key scale, 0-63), 0 for none, else log2(step) + 1, with an entry that no rate uses set
    // (Operator::egIndex). There are only so many different clocks, so each one is a row of a table
    // worked out when compiling (see egClockOf()).
    struct EgClock {
        const std::uint8_t* stepShift = nullptr; // 64 entries
        std::uint64_t stepping = 0;              // bit r set where stepShift[r] is not 0
    };

    // A write, or the part of one, that reaches its slot from the sample `frame` on.
    struct PendingWrite {
        std::uint32_t frame;
        FieldSet fields;          // those of the register written that the write sets
        std::uint8_t value, slot; // slot noSlot: global fields
    };
    static constexpr std::uint8_t noSlot = 0xFF;

    static std::int64_t firstFrameReached(Field field, unsigned slot, std::int64_t frame, unsigned clock);
    void writeGlobal(std::uint8_t value, FieldSet fields, std::uint32_t frame);
    void defer(std::uint32_t frame, std::uint8_t value, std::uint8_t slot, FieldSet fields);
    void applyGlobal(std::uint8_t value, FieldSet fields);
    Operator& slot(unsigned slot);
    void applyToSlot(unsigned slot, std::uint8_t value, FieldSet fields);
    static void setKey(Operator& op, bool key);
    void refresh(unsigned slot);
    void settle(Operator& op, unsigned lfoGroup);
    static std::uint16_t logAttenuationOf(const Operator& op, unsigned tremolo);

    bool canSleep(unsigned channel) const;
    void sleepWhereQuiet();
    void wake(unsigned channel);
    static EgClock egClockOf(std::uint32_t sample);
    // Where the envelope's phases end, for the envelope clock and for settle()'s look ahead.
    static bool attackDone(const Operator& op);
    static bool decayDone(const Operator& op);
    static bool fadedOut(const Operator& op);
    static void stepLevel(Operator& op, unsigned shift);
    static void takeKeyChange(Operator& op, EgClock clock);
    static void clockEnvelope(Operator& op, EgClock clock);
    void gatherClockedRates();
    template <unsigned... channel>
    void clockEnvelopes(std::integer_sequence<unsigned, channel...>);
    template <unsigned slot>
    void clockOperator(const EgClock& clock);
    void takeClock(Operator& op, unsigned slot, const EgClock& clock, unsigned shift);
    void advanceClocks();
    void advanceLfos();
    void skipSilence(std::int16_t* out, std::size_t count);
    // One sample's work: what every channel reads, copied out of the chip so that it can stay in
    // registers while the channels write their operators, and the output accumulator with what
    // reaches it only after it has gone to the DAC.
    struct Mix {
        const Opl2Tables& tables;
        std::uint32_t asleep;
        std::int32_t now, late;
    };
    template <unsigned channel>
    void mixChannel(Mix& mix);
    template <unsigned... channel>
    void mixChannels(Mix& mix, std::integer_sequence<unsigned, channel...>);
    std::uint32_t phaseIncrement(const Operator& op, unsigned lfoGroup) const;
    static int operatorOutput(const Opl2Tables& tables, const Operator& op, unsigned phase);
    static int silentOutput(unsigned wave, unsigned phase);

    const Opl2Tables* tables_;
    std::array<Channel, channelCount> channels_{};
    // The phase generators by slot, apart from the operators so that a sample steps them all at once.
    std::array<std::uint32_t, slotCount> phase_{}; // 19-bit accumulators
    std::array<std::uint32_t, slotCount> step_{};  // the phase steps with the current vibrato offset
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
    // The operators' egIndex values as sets, one bit each, of those that take egClock_ and of those
    // that take nextEgClock_: a clock that steps none of them is not looked at further.
    std::array<std::uint64_t, 2> clockedRates_{};
    bool clockedRatesStale_ = true; // an egIndex has changed since they were gathered
    // The LFOs as the three groups of slots see them (lfoGroupOf()): slots 3-11; 12-17, which take BD
    // depth changes a sample early; 0-2, which also take each new LFO value a sample early.
    static constexpr unsigned lfoGroups = 3;
    std::array<std::uint8_t, lfoGroups> tremolo_{}; // EG units added to operators with AM set
    // The vibrato offset is the F-number's top bits >> this (8 = none).
    std::array<std::uint8_t, lfoGroups> vibratoShift_{8, 8, 8};
    std::array<bool, lfoGroups> vibratoDown_{}; // in the falling half of the vibrato cycle
    bool lfoStale_ = true; // the three above are to be worked out afresh at the next sample

    std::uint16_t asleep_ = 0; // channels not computed until a write reaches them
    // Channels a write or the envelope clock has changed since the last sample was computed: only
    // they can have come to sleep. After reset every channel may sleep once the first sample is done.
    std::uint16_t changed_ = (1u << channelCount) - 1;
    std::array<std::uint32_t, channelCount> asleepSince_{};

    std::vector<PendingWrite> pending_; // in the order written
};

} // namespace pc
