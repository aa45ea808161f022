// The VGA at work: what a BIOS mode set programs into it (register sets, palettes, fonts), the raster
// worked out from the dot clock (which the input status register and the retrace event follow), the
// registers behind its ports, and the colour the DAC puts out for an entry.
#include "pc/devices/vga.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace pc {

namespace {

// Register sets a BIOS mode set programs (IBM VGA parameter table).
constexpr std::array<std::uint8_t, 0x19> textCrtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                                     0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                     0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<std::uint8_t, 0x19> graphicsCrtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                                         0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                         0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<std::uint8_t, 0x15> textAttributes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14,
                                                           0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
                                                           0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
constexpr std::array<std::uint8_t, 5> textSequencer = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<std::uint8_t, 5> graphicsSequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::array<std::uint8_t, 9> textGraphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr std::array<std::uint8_t, 9> graphicsGraphics = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                          0x40, 0x05, 0x0F, 0xFF};

// The 64-colour EGA table: bits 5..0 of the index are r g b R G B, primaries worth 2Ah, the
// secondary (one-third intensity) bits 15h.
Rgb6 egaColour(unsigned n) {
    auto component = [n](unsigned primary, unsigned secondary) {
        return std::uint8_t(((n >> primary) & 1) * 0x2A + ((n >> secondary) & 1) * 0x15);
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

// The default 256-colour table of mode 13h: the 16 text colours, a grey ramp, then nine blocks of 24
// hues (three intensities times three saturations) walking blue, magenta, red, yellow, green, cyan.
Rgb6 default256Colour(unsigned n) {
    if (n < 16) return egaColour(textAttributes[n]);
    static constexpr std::uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                               0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    if (n < 32) return {greys[n - 16], greys[n - 16], greys[n - 16]};
    if (n >= 248) return {};
    static constexpr std::uint8_t levels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
        {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
    unsigned block = (n - 32) / 24, hue = (n - 32) % 24;
    // Each component rises over four hue steps, holds high for eight, falls over four and holds low for
    // eight; green runs eight steps behind red and blue eight steps ahead of it.
    auto ramp = [&](unsigned step) {
        step %= 24;
        unsigned level = step < 4 ? step : step < 12 ? 4 : step < 16 ? 16 - step : 0;
        return levels[block][level];
    };
    return {ramp(hue), ramp(hue + 16), ramp(hue + 8)};
}

} // namespace

void Vga::powerOn() {
    *this = Vga{};
    setMode(Kind::text, 0);
    nextRetrace_ = nextRetraceStart(0);
}

void Vga::setMode(Kind newKind, Ticks now) {
    RasterTiming newTiming;
    if (newKind == Kind::graphics256) {
        newTiming.dotClockHz = 25'175'000;
        newTiming.dotsPerCharacter = 8;
    }
    if (newTiming.dotClockHz != timing.dotClockHz || newTiming.dotsPerCharacter != timing.dotsPerCharacter) {
        // A new dot clock restarts the raster: the frame count goes on from the frame under way.
        rasterRestarting();
        framesBeforeEpoch_ = frameNumber(now) + 1;
        epoch_ = now;
        statusFrom_ = statusUntil_ = 0; // the cached raster state belongs to the old raster
        timing = newTiming;
        std::int64_t num = timing.dotClockHz * crystalDenominator, den = crystalNumerator;
        std::int64_t common = std::gcd(num, den);
        dotsPerTickNumerator_ = num / common;
        dotsPerTickDenominator_ = den / common;
    }
    kind = newKind;
    bool text = newKind == Kind::text;
    crtc = text ? textCrtc : graphicsCrtc;
    sequencer_ = text ? textSequencer : graphicsSequencer;
    graphics_ = text ? textGraphics : graphicsGraphics;
    miscOutput_ = text ? 0x67 : 0x63;
    pixelMask = 0xFF;
    attributeFlipFlopData_ = false;
}

void Vga::loadDefaultTextPalette() {
    attribute = textAttributes;
    for (unsigned n = 0; n < 64; ++n) dac[n] = egaColour(n);
}

void Vga::loadDefault256Palette() {
    for (unsigned n = 0; n < 16; ++n) attribute[n] = std::uint8_t(n);
    attribute[0x10] = 0x41;
    attribute[0x11] = 0x00;
    attribute[0x12] = 0x0F;
    attribute[0x13] = 0x00;
    attribute[0x14] = 0x00;
    for (unsigned n = 0; n < 248; ++n) dac[n] = default256Colour(n);
}

void Vga::loadFont(const std::uint8_t* glyphs, int height) {
    font.fill(0);
    for (int c = 0; c < 256; ++c)
        std::memcpy(&font[std::size_t(c) * 32], glyphs + c * height, std::size_t(height));
}

// ---- raster timing ------------------------------------------------------------------------------

// The fraction is reduced so that the products stay in 64 bits for weeks of emulated time.
std::int64_t Vga::dotsSince(Ticks now) const {
    return (now - epoch_) * dotsPerTickNumerator_ / dotsPerTickDenominator_;
}

Ticks Vga::tickOfDot(std::int64_t dot) const {
    return epoch_ + (dot * dotsPerTickDenominator_ + dotsPerTickNumerator_ - 1) / dotsPerTickNumerator_;
}

std::int64_t Vga::frameNumber(Ticks now) const {
    return framesBeforeEpoch_ + dotsSince(now) / timing.dotsPerFrame();
}

namespace {

std::uint8_t statusBitsAt(const RasterTiming& t, int line, int dot) {
    std::uint8_t bits = 0;
    if (line >= t.displayedLines || dot >= t.displayedCharacters * t.dotsPerCharacter) bits |= 0x01;
    if (line >= t.retraceStartLine && line < t.retraceStartLine + t.retraceLines) bits |= 0x08;
    return bits;
}

} // namespace

Vga::RasterPlace Vga::placeOf(Ticks now) const {
    std::int64_t dots = dotsSince(now);
    std::int64_t perFrame = timing.dotsPerFrame();
    int inFrame = int(dots % perFrame);
    return {dots - inFrame, inFrame / timing.dotsPerLine(), inFrame % timing.dotsPerLine()};
}

Ticks Vga::tickOf(RasterPlace place) const {
    return tickOfDot(place.frameStart + std::int64_t(place.line) * timing.dotsPerLine() + place.dot);
}

// From one place where the bits may change to the next: the end of the displayed part of a line, the
// start of the next line, the start and end of the retrace, the end of the frame.
Vga::Span Vga::spanFrom(RasterPlace from) const {
    const RasterTiming& t = timing;
    std::uint8_t bits = statusBitsAt(t, from.line, from.dot);
    RasterPlace p = from;
    do {
        int displayEnd = t.displayedCharacters * t.dotsPerCharacter;
        if (p.line < t.displayedLines && p.dot < displayEnd) {
            p.dot = displayEnd;
        } else {
            p.dot = 0;
            if (p.line < t.displayedLines)
                ++p.line;
            else if (p.line < t.retraceStartLine)
                p.line = t.retraceStartLine;
            else if (p.line < t.retraceStartLine + t.retraceLines)
                p.line = t.retraceStartLine + t.retraceLines;
            else
                p.line = t.linesPerFrame;
        }
    } while (p.line < t.linesPerFrame && statusBitsAt(t, p.line, p.dot) == bits);
    if (p.line == t.linesPerFrame) p = {p.frameStart + t.dotsPerFrame(), 0, 0};
    return {bits, p};
}

Vga::StatusSpan Vga::statusAt(Ticks now) const {
    Span span = spanFrom(placeOf(now));
    return {span.bits, std::max(now + 1, tickOf(span.end))};
}

void Vga::cacheStatus(Ticks now) {
    // A poll that has moved on into the next span (the usual case) takes it up where the cached one
    // ended, without placing `now` on the raster afresh.
    if (statusFrom_ < statusUntil_ && now >= statusUntil_) {
        Span next = spanFrom(statusEnd_);
        if (Ticks until = tickOf(next.end); now < until) {
            status_ = next.bits;
            statusFrom_ = statusUntil_;
            statusUntil_ = until;
            statusEnd_ = next.end;
            return;
        }
    }
    Span span = spanFrom(placeOf(now));
    status_ = span.bits;
    statusFrom_ = now;
    statusUntil_ = std::max(now + 1, tickOf(span.end));
    statusEnd_ = span.end;
}

Ticks Vga::nextRetraceStart(Ticks now) const {
    std::int64_t dots = dotsSince(now);
    std::int64_t perFrame = timing.dotsPerFrame();
    std::int64_t retrace = std::int64_t(timing.retraceStartLine) * timing.dotsPerLine();
    std::int64_t candidate = dots - dots % perFrame + retrace;
    Ticks at = tickOfDot(candidate);
    while (at <= now) {
        candidate += perFrame;
        at = tickOfDot(candidate);
    }
    return at;
}

// ---- ports --------------------------------------------------------------------------------------

std::uint8_t Vga::readInputStatus(Ticks now) {
    attributeFlipFlopData_ = false; // any read of the status register resets the flip-flop
    std::uint8_t status = polledStatus(now);
    std::uint64_t accesses = busAccessCount();
    bool inARow = accesses == accessesAfterLastStatusRead_ + 1 && status == lastStatus_;
    sameStatusReads_ = inARow ? sameStatusReads_ + 1 : 1;
    lastStatus_ = status;
    accessesAfterLastStatusRead_ = accesses;
    return status;
}

std::uint8_t Vga::readPort(std::uint16_t port, Ticks now) {
    if (port == 0x3DA) return readInputStatus(now); // the port that is polled, ahead of the others
    switch (port) {
    case 0x3C0: return attributeIndex_;
    case 0x3C1: return attributeIndex_ < attribute.size() ? attribute[attributeIndex_] : 0;
    case 0x3C4: return sequencerIndex_;
    case 0x3C5: return sequencerIndex_ < sequencer_.size() ? sequencer_[sequencerIndex_] : 0;
    case 0x3C6: return pixelMask;
    case 0x3C7: return dacState_;
    case 0x3C8: return dacWriteIndex_;
    case 0x3C9: {
        const Rgb6& entry = dac[dacReadIndex_];
        std::uint8_t value = dacReadComponent_ == 0   ? entry.red
                             : dacReadComponent_ == 1 ? entry.green
                                                      : entry.blue;
        if (++dacReadComponent_ == 3) {
            dacReadComponent_ = 0;
            ++dacReadIndex_;
        }
        return value;
    }
    case 0x3CC: return miscOutput_;
    case 0x3CE: return graphicsIndex_;
    case 0x3CF: return graphicsIndex_ < graphics_.size() ? graphics_[graphicsIndex_] : 0;
    case 0x3D4: return crtcIndex_;
    case 0x3D5: return crtcIndex_ < crtc.size() ? crtc[crtcIndex_] : 0;
    default: // the card's other registers (input status 0, feature control) are not modelled
        noteUnmodelledPort(port, false);
        return 0xFF;
    }
}

Ticks Vga::pollSteadyUntil(std::uint16_t port, Ticks now) {
    if (port != 0x3DA || sameStatusReads_ < 2 || busAccessCount() != accessesAfterLastStatusRead_ ||
        polledStatus(now) != lastStatus_)
        return now;
    return statusUntil_; // the same for every tick the cached bits hold for
}

void Vga::runEvent(Ticks due) {
    lastRetrace_ = due;
    nextRetrace_ = nextRetraceStart(due);
    frameBegan();
}

void Vga::writePort(std::uint16_t port, std::uint8_t value, Ticks) {
    switch (port) {
    case 0x3C0:
        if (!attributeFlipFlopData_) {
            attributeIndex_ = value & 0x1F;
        } else if (attributeIndex_ < attribute.size()) {
            attribute[attributeIndex_] = attributeIndex_ < 0x10 ? value & 0x3F : value;
        }
        attributeFlipFlopData_ = !attributeFlipFlopData_;
        break;
    case 0x3C2: miscOutput_ = value; break;
    case 0x3C4: sequencerIndex_ = value; break;
    case 0x3C5:
        if (sequencerIndex_ < sequencer_.size()) sequencer_[sequencerIndex_] = value;
        break;
    case 0x3C6: pixelMask = value; break;
    case 0x3C7:
        // Real cards also move the write index behind the read index.
        dacReadIndex_ = value;
        dacWriteIndex_ = std::uint8_t(value + 1);
        dacReadComponent_ = 0;
        dacState_ = 3;
        break;
    case 0x3C8:
        dacWriteIndex_ = value;
        dacWriteComponent_ = 0;
        dacState_ = 0;
        break;
    case 0x3C9: {
        std::uint8_t component = value & 0x3F;
        if (dacWriteComponent_ == 0)
            dacLatch_.red = component;
        else if (dacWriteComponent_ == 1)
            dacLatch_.green = component;
        else
            dacLatch_.blue = component;
        if (++dacWriteComponent_ == 3) {
            dac[dacWriteIndex_++] = dacLatch_;
            dacWriteComponent_ = 0;
        }
        break;
    }
    case 0x3CE: graphicsIndex_ = value; break;
    case 0x3CF:
        if (graphicsIndex_ < graphics_.size()) graphics_[graphicsIndex_] = value;
        break;
    case 0x3D4: crtcIndex_ = value; break;
    case 0x3D5:
        // Registers 0-7 are write-protected while bit 7 of register 11h is set (only 07h's line-compare bit
        // stays writable); nobody here relies on more than the protection itself.
        if (crtcIndex_ < crtc.size() && !(crtcIndex_ < 8 && (crtc[0x11] & 0x80) && crtcIndex_ != 7))
            crtc[crtcIndex_] = value;
        break;
    default: noteUnmodelledPort(port, true); break;
    }
}

// ---- the DAC's output ---------------------------------------------------------------------------

namespace {

constexpr std::array<std::uint8_t, 64> widenTable = [] {
    std::array<std::uint8_t, 64> t{};
    // round(v * 255 / 63); v * 255 / 63 never lands on a half, so adding 31 before dividing is exact.
    for (unsigned v = 0; v < 64; ++v) t[v] = std::uint8_t((v * 255 + 31) / 63);
    return t;
}();

} // namespace

std::uint8_t widenComponent(std::uint8_t sixBit) {
    return widenTable[sixBit & 0x3F];
}

std::uint32_t rgbOf(Rgb6 colour) {
    return std::uint32_t(widenComponent(colour.red)) << 16 |
           std::uint32_t(widenComponent(colour.green)) << 8 | widenComponent(colour.blue);
}

} // namespace pc
