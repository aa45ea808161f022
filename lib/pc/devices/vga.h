// The VGA: its registers behind its ports, the DAC, the character generator and the raster timing that
// drives the input status register. The picture itself is made by renderFrame (vga_render.h)
// from this state and the framebuffers in the PC's memory.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace pc {

struct Rgb6 {
    std::uint8_t red = 0, green = 0, blue = 0; // 6-bit components, 0-63
    friend bool operator==(Rgb6, Rgb6) = default;
};

// What the DAC's output stage makes of an entry: each 6-bit component widened to 8 bits,
// round(v * 255 / 63), and the entry's colour as 0x00RRGGBB.
std::uint8_t widenComponent(std::uint8_t sixBit);
std::uint32_t rgbOf(Rgb6 colour);

// The raster of the current mode: one dot clock and the CRTC's line and frame totals.
struct RasterTiming {
    std::int64_t dotClockHz = 28'322'000;
    int dotsPerCharacter = 9;
    int charactersPerLine = 100; // horizontal total
    int displayedCharacters = 80;
    int linesPerFrame = 449;
    int displayedLines = 400;
    int retraceStartLine = 412;
    int retraceLines = 2;
    int dotsPerLine() const { return dotsPerCharacter * charactersPerLine; }
    std::int64_t dotsPerFrame() const { return std::int64_t(dotsPerLine()) * linesPerFrame; }
};

// Its event is the start of each vertical retrace.
class Vga final : public Device {
  public:
    // The attribute controller, sequencer, DAC and graphics controller at 3C0h-3CFh and, with the colour
    // I/O addressing the BIOS selects (misc output bit 0), the CRTC at 3D4h/3D5h and the input status at
    // 3DAh (FreeVGA). The monochrome addresses 3B0h-3BFh are not answered.
    static constexpr PortRange ports{0x3C0, 0x3DF};

    void powerOn();

    std::uint8_t readPort(std::uint16_t port, Ticks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Ticks now) override;
    // A program that reads the status register again and again sees nothing new until the raster's next
    // change: its spinning until then is skipped.
    Ticks pollSteadyUntil(std::uint16_t port, Ticks now) override;
    Ticks nextEventTime() const override { return nextRetrace_; }
    void runEvent(Ticks due) override;

    // The raster at `now`, worked out afresh: the status register's bits and the first tick at which
    // they may change.
    struct StatusSpan {
        std::uint8_t bits;
        Ticks until;
    };
    StatusSpan statusAt(Ticks now) const;
    Ticks nextRetraceStart(Ticks now) const; // the next start of a vertical retrace after now
    // The start of the latest vertical retrace, to the tick (the machine may reach it a bus access
    // late): when a frame begins on the monitor, for hosts that time what they show.
    Ticks lastRetraceStart() const { return lastRetrace_; }
    std::int64_t frameNumber(Ticks now) const; // frames since power-on (drives blinking)

    // Used by the BIOS's mode set and font calls.
    enum class Kind { text, graphics256 };
    void setMode(Kind kind, Ticks now);
    void loadDefaultTextPalette();                         // attribute controller of mode 03h and DAC 0-63
    void loadDefault256Palette();                          // attribute controller of mode 13h and DAC 0-247
    void loadFont(const std::uint8_t* glyphs, int height); // 256 glyphs of `height` bytes into block 0

    // State the renderer reads.
    Kind kind = Kind::text;
    std::array<Rgb6, 256> dac{};
    std::uint8_t pixelMask = 0xFF;
    std::array<std::uint8_t, 0x15> attribute{}; // attribute controller registers 00h-14h
    std::array<std::uint8_t, 0x19> crtc{};      // CRT controller registers 00h-18h
    std::array<std::uint8_t, 256 * 32> font{};  // plane 2, block 0: 32 bytes a glyph
    RasterTiming timing;

    int characterHeight() const { return (crtc[0x09] & 0x1F) + 1; }
    int textRows() const { return timing.displayedLines / characterHeight(); }
    std::uint16_t startAddress() const { return std::uint16_t(crtc[0x0C] << 8 | crtc[0x0D]); }
    std::uint16_t cursorAddress() const { return std::uint16_t(crtc[0x0E] << 8 | crtc[0x0F]); }
    bool blinkEnabled() const { return attribute[0x10] & 0x08; }
    bool lineGraphics() const { return attribute[0x10] & 0x04; }

  private:
    std::uint8_t readInputStatus(Ticks now);
    // The status register's bits as the raster gives them at `now`, from the cache below while `now` lies
    // in the ticks it holds for, else worked out afresh and cached with the tick of their next change.
    std::uint8_t polledStatus(Ticks now) {
        if (now < statusFrom_ || now >= statusUntil_) cacheStatus(now);
        return status_;
    }
    void cacheStatus(Ticks now);

    // A place on the raster: the first dot of its frame (counted from the epoch), a line of the frame and
    // a dot of the line.
    struct RasterPlace {
        std::int64_t frameStart;
        int line, dot;
    };
    // The status bits from a place on, and the place where they may next change.
    struct Span {
        std::uint8_t bits;
        RasterPlace end;
    };
    RasterPlace placeOf(Ticks now) const;
    Ticks tickOf(RasterPlace place) const;
    Span spanFrom(RasterPlace from) const;

    Ticks nextRetrace_ = 0;
    Ticks lastRetrace_ = 0;
    // The raster state a poll reads: the status bits, which hold for the ticks [statusFrom_, statusUntil_).
    std::uint8_t status_ = 0;
    Ticks statusFrom_ = 0, statusUntil_ = 0; // empty: nothing cached
    RasterPlace statusEnd_{};                // where they may next change, on the raster
    // The status-register poll: the reads in a row that gave the same value, with nothing else on the
    // bus in between (told by the machine's access count just after the last read).
    int sameStatusReads_ = 0;
    std::uint8_t lastStatus_ = 0;
    std::uint64_t accessesAfterLastStatusRead_ = 0;

    Ticks epoch_ = 0; // when the current raster timing started (a mode set reprograms the clock)
    std::int64_t framesBeforeEpoch_ = 0;
    // Dots per tick as a reduced fraction: dot clock / crystal.
    std::int64_t dotsPerTickNumerator_ = 155'771, dotsPerTickDenominator_ = 78'750;
    std::int64_t dotsSince(Ticks now) const;
    Ticks tickOfDot(std::int64_t dot) const; // the first tick at which dotsSince reaches dot

    std::uint8_t crtcIndex_ = 0;
    std::uint8_t attributeIndex_ = 0;
    bool attributeFlipFlopData_ = false;
    std::uint8_t dacReadIndex_ = 0, dacWriteIndex_ = 0;
    int dacReadComponent_ = 0, dacWriteComponent_ = 0;
    std::uint8_t dacState_ = 0;
    Rgb6 dacLatch_{};
    std::uint8_t miscOutput_ = 0x67;
    std::uint8_t sequencerIndex_ = 0, graphicsIndex_ = 0;
    std::array<std::uint8_t, 5> sequencer_{};
    std::array<std::uint8_t, 9> graphics_{};
};

} // namespace pc
