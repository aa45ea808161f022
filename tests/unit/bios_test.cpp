// The BIOS as programs find it: the video modes and fonts, the data area, the cursor, the 15-key buffer,
// the key reads and Ctrl-Break.
#include "bios/bios.h"
#include "bios/data_area.h"
#include "pc/devices/devices.h"
#include "pc/pc.h"
#include "pc_fixture.h"

namespace {

using BiosTest = PcTest;

TEST_F(BiosTest, ModeThreeAsTheBiosLeavesIt) {
    // A character is planted first, so the blank found below shows that the mode set cleared the
    // screen, not that memory began blank.
    pc::storeWord(pc::colourTextSegment, 0, 0x1E41);
    call10(0x0003);
    // AH is the column count and AL the mode: 50h is 80 columns, 03h the mode.
    EXPECT_EQ(call10(0x0F00).ax, 0x5003);
    EXPECT_EQ(bios::bda::readByte(bios::bda::rowsMinusOne), 24);
    EXPECT_EQ(bios::bda::readWord(bios::bda::columns), 80);
    EXPECT_EQ(pc::peekWord(pc::colourTextSegment, 0), 0x0720);
    // 7FFEh is the last word of the 32 KB text window, so the clear has to reach past the 4000
    // bytes of the visible page.
    EXPECT_EQ(pc::peekWord(pc::colourTextSegment, 0x7FFE), 0x0720);
    bios::Regs shape = call10(0x0300);
    EXPECT_EQ(shape.cx, 0x0607);
    EXPECT_EQ(shape.dx, 0x0000);
    EXPECT_EQ(pc::vga().crtc[0x0A], 0x0D);
    EXPECT_EQ(pc::vga().crtc[0x0B], 0x0E);
    EXPECT_EQ(pc::vga().dac[20], (pc::Rgb6{0x2A, 0x15, 0x00})); // text colour 6 is brown
    // A text colour reaches the DAC through the attribute controller, so colour 6 is looked up in
    // entry 20, not entry 6.
    EXPECT_EQ(pc::vga().attribute[6], 20);
    EXPECT_EQ(pc::vga().dac[63], (pc::Rgb6{0x3F, 0x3F, 0x3F}));
}

TEST_F(BiosTest, EightByEightFontGivesFiftyRows) {
    call10(0x0003);
    call10(0x1112, 0x0000);
    EXPECT_EQ(bios::bda::readByte(bios::bda::rowsMinusOne), 49);
    EXPECT_EQ(bios::bda::readByte(bios::bda::characterHeight), 8);
    EXPECT_EQ(pc::vga().textRows(), 50);
    EXPECT_EQ(bios::bda::readWord(bios::bda::cursorType), 0x0607);
    EXPECT_EQ(pc::vga().crtc[0x0A], 0x06);
    EXPECT_EQ(pc::vga().crtc[0x0B], 0x07);
    bios::Regs info = call10(0x1130, 0x0000);
    EXPECT_EQ(info.dl(), 49);
    EXPECT_EQ(info.cx, 8);
    EXPECT_EQ(call10(0x0F00).ax, 0x5003);
}

// Programs read the data area by address, so its layout is checked against the published one (the
// offsets as numbers, not through the names the BIOS itself uses): after power-on (mode 03h) and after
// AX=1112h.
TEST_F(BiosTest, DataAreaFieldsStandWhereProgramsLookForThem) {
    // `word` selects a two-byte read; reading a byte field that way would mix in its neighbour.
    struct Field {
        std::uint16_t offset;
        bool word;
        std::uint16_t afterPowerOn, after8x8Font;
    };
    // Head (1Ah) and tail (1Ch) are equal when the key buffer is empty. The page size at 4Ch grows
    // with the rows: 1000h is 4096 bytes for 25 rows of 160 (4000), 2040h is 8256 for 50 rows
    // (8000).
    const Field fields[] = {
        {0x17, false, 0x20, 0x20},    {0x1A, true, 0x001E, 0x001E}, {0x1C, true, 0x001E, 0x001E},
        {0x80, true, 0x001E, 0x001E}, {0x82, true, 0x003E, 0x003E}, {0x49, false, 0x03, 0x03},
        {0x4A, true, 80, 80},         {0x4C, true, 0x1000, 0x2040}, {0x4E, true, 0x0000, 0x0000},
        {0x60, true, 0x0607, 0x0607}, {0x63, true, 0x03D4, 0x03D4}, {0x84, false, 24, 49},
        {0x85, true, 16, 8},          {0x87, false, 0x60, 0x60},    {0x89, false, 0x51, 0x51}};
    auto read = [](const Field& f) {
        return f.word ? pc::peekWord(0x0040, f.offset) : std::uint16_t(pc::peekByte(0x0040, f.offset));
    };
    // No mode is set before this pass, so it sees what the fixture's power-on left behind.
    for (const Field& f : fields) EXPECT_EQ(read(f), f.afterPowerOn) << std::hex << f.offset;
    call10(0x1112, 0x0000);
    for (const Field& f : fields) EXPECT_EQ(read(f), f.after8x8Font) << std::hex << f.offset;
}

TEST_F(BiosTest, CursorShapeEmulation) {
    // `request` is CX as passed to AH=01h, start line in the high byte and end line in the low;
    // `start` and `end` are what CRTC registers 0Ah and 0Bh must then hold.
    struct Case {
        int height;
        std::uint16_t request;
        std::uint8_t start, end;
    };
    const Case cases[] = {
        {16, 0x0607, 0x0D, 0x0E}, // CGA underline moved to the bottom of the 16-line cell
        {16, 0x2607, 0x1E, 0x00}, // hidden: end before start
        {16, 0x0007, 0x00, 0x0F}, // full block
        {16, 0x0307, 0x08, 0x0F}, // lower half
        {8, 0x0607, 0x06, 0x07},  {8, 0x2607, 0x1E, 0x00},
    };
    for (const Case& c : cases) {
        // Setting the mode on each pass brings back the 16-line font, so an 8-line case cannot
        // affect the next one.
        call10(0x0003);
        if (c.height == 8) call10(0x1112);
        call10(0x0100, 0, c.request);
        EXPECT_EQ(pc::vga().crtc[0x0A], c.start) << std::hex << c.request;
        EXPECT_EQ(pc::vga().crtc[0x0B], c.end) << std::hex << c.request;
        EXPECT_EQ(call10(0x0300).cx, c.request); // AH=03h gives back what was asked for
    }
}

TEST_F(BiosTest, Mode13hClearsToZeroAndReports40Columns) {
    pc::storeByte(pc::graphicsSegment, 1234, 7);
    call10(0x0013);
    EXPECT_EQ(pc::peekByte(pc::graphicsSegment, 1234), 0);
    EXPECT_EQ(call10(0x0F00).ax, 0x2813);
    EXPECT_EQ(pc::vga().dac[32], (pc::Rgb6{0x00, 0x00, 0x3F}));
    EXPECT_EQ(pc::vga().dac[56], (pc::Rgb6{0x1F, 0x1F, 0x3F}));
    EXPECT_EQ(pc::vga().dac[247], (pc::Rgb6{0x0B, 0x0C, 0x10}));
    // Here brown sits in entry 6 itself, whereas mode 3 has it in entry 20.
    EXPECT_EQ(pc::vga().dac[6], (pc::Rgb6{0x2A, 0x15, 0x00}));
}

TEST_F(BiosTest, CursorPositionProgramsTheCrtcOnTheActivePage) {
    call10(0x0200, 0, 0, 0x2310); // row 35, column 16
    EXPECT_EQ(call10(0x0300).dx, 0x2310);
    // The CRTC counts character cells, not bytes: 35 * 80 + 16 = 2816 = 0B00h, split into 0Bh in
    // register 0Eh and 00h in 0Fh.
    std::uint16_t location = std::uint16_t(pc::vga().crtc[0x0E] << 8 | pc::vga().crtc[0x0F]);
    EXPECT_EQ(location, 35 * 80 + 16);
}

TEST_F(BiosTest, KeyBufferHoldsFifteenKeys) {
    // The sixteenth key finds the buffer full: it is refused with a bell and the fifteen already
    // there stay.
    for (int i = 0; i < 16; ++i) bios::pushKey(std::uint16_t(0x1E61 + i));
    EXPECT_EQ(bios::bufferedKeyCount(), 15);
    EXPECT_EQ(host.bells, 1);
    bios::Regs r;
    // AH=01h only looks, so the same key must come back from the AH=00h read below, which removes
    // it.
    r.ax = 0x0100;
    bios::int16(r);
    EXPECT_FALSE(r.zeroFlag);
    EXPECT_EQ(r.ax, 0x1E61);
    r.ax = 0x0000;
    bios::int16(r);
    EXPECT_EQ(r.ax, 0x1E61);
    EXPECT_EQ(bios::bufferedKeyCount(), 14);
}

TEST_F(BiosTest, StandardReadTranslatesGreyKeysAndSkipsEnhancedOnes) {
    bios::pushKey(0x0000); // the Ctrl-Break placeholder comes through as it is
    bios::pushKey(0x8500); // F11: only the enhanced call sees it
    bios::pushKey(0x48E0); // grey Up
    bios::Regs r;
    bios::int16(r);
    EXPECT_EQ(r.ax, 0x0000);
    r.ax = 0;
    bios::int16(r);
    // This one read drops F11 and returns the key behind it, with the grey key's E0h low byte
    // turned into 00h.
    EXPECT_EQ(r.ax, 0x4800);
}

TEST_F(BiosTest, CtrlBreakEmptiesTheBufferAndCallsInt1B) {
    // The handler is passed as a plain procedure and so can capture nothing; the counter is static
    // for that reason, and is reset because it outlives the test.
    static int breaks;
    breaks = 0;
    pc::setVector(0x1B, pc::codeAddress([] { ++breaks; }));
    bios::pushKey(0x1E61);
    bios::pressCtrlBreak();
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(bios::bda::readByte(bios::bda::breakFlag) & 0x80, 0x80);
    // The typed key is gone, and the one entry left is the 0000h placeholder.
    EXPECT_EQ(bios::bufferedKeyCount(), 1);
    EXPECT_EQ(bios::peekBufferedKey(), 0x0000);
}

TEST_F(BiosTest, KeyReadWaitsWithTimePassing) {
    host.keys = {};
    static pc::Ticks seenAt;
    // Supplies Enter only once a second of emulated time has passed, so the blocking read can
    // return only if it lets the clock run while it waits.
    struct LateKey : QueuedKeys {
        void keyboardIdle() override {
            if (pc::now() > pc::ticksFromSeconds(1.0)) bios::pushKey(bios::key::enter);
        }
    } late;
    pc::attachHost(&late);
    bios::Regs r;
    bios::int16(r);
    seenAt = pc::now();
    EXPECT_EQ(r.ax, bios::key::enter);
    EXPECT_GT(seenAt, pc::ticksFromSeconds(1.0));
    EXPECT_LT(seenAt, pc::ticksFromSeconds(1.1));
}

} // namespace
