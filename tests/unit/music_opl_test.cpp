// The player's access to the FM chip: the pacing of every write, linear pitch, volume, instrument
// loading, silence and the chip's modes.
#include "music_fixture.h"

namespace {

using musictest::OplWrite;

using MusicOplTest = MusicTest;

// A single register write costs 30 port accesses: the index at 388h, 6 status reads, the data at
// 389h, then 22 more reads. The reads are the delay between writes, so both their number and their
// place are checked.
TEST_F(MusicOplTest, EveryWriteIsPacedBySixAndTwentyTwoStatusReads) {
    music::oplWrite(0xA3, 0x5C);
    ASSERT_EQ(trace.size(), 30u);
    EXPECT_TRUE(trace[0].isWrite && trace[0].port == 0x388 && trace[0].value == 0xA3);
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(!trace[i].isWrite && trace[i].port == 0x388) << i;
    EXPECT_TRUE(trace[7].isWrite && trace[7].port == 0x389 && trace[7].value == 0x5C);
    for (int i = 8; i < 30; ++i) EXPECT_TRUE(!trace[i].isWrite && trace[i].port == 0x388) << i;
    EXPECT_EQ(pc::opl2Port().registerValue(0xA3), 0x5C);
}

// A linear pitch is block * 344 + (F-number - 342). For 1397, 4 * 344 = 1376 leaves 21, which
// gives block 4 and F-number 363.
TEST_F(MusicOplTest, WritePitchSetsBlockAndFnumberKeepingTheOtherBits) {
    struct Case {
        std::uint16_t pitch;
        std::uint8_t block;
        std::uint16_t fnum;
    };
    const Case cases[] = {
        {0, 0, 342},      {2751, 7, 685}, {344, 1, 342}, {1397, 4, 363}, // note 1 in block 4
        {2752, 7, 685},                                                  // past the top: the top
        {0xFFFB, 0, 342},                                                // a slide below 0: the bottom
    };
    for (const Case& c : cases) {
        trace.clear();
        // The old block and F-number bits differ from the results, so a write that merely ORed the
        // new ones in would show.
        music::shadowB0[5] = 0xE3; // bits 6-7 and the key-on bit travel along
        music::writePitch(5, c.pitch);
        // For pitch 1397 this is E0h + 10h + 01h = F1h, and the low byte in A5h is 6Bh. The B0h
        // group is written before the A0h group.
        const std::uint8_t b0 = std::uint8_t(0xE0 | c.block << 2 | c.fnum >> 8);
        EXPECT_EQ(oplWrites(), (std::vector<OplWrite>{{0xB5, b0}, {0xA5, std::uint8_t(c.fnum)}})) << c.pitch;
        EXPECT_EQ(music::shadowB0[5], b0);
        EXPECT_EQ(music::shadowA0[5], std::uint8_t(c.fnum));
    }
}

TEST_F(MusicOplTest, ReadPitchIsTheLinearScaleOfTheShadows) {
    // Note 12 (F-number 686) in block 3 lies where F-number 342 of block 4 does.
    music::shadowB0[2] = 0x20 | 3 << 2 | 686 >> 8;
    music::shadowA0[2] = 686 & 0xFF;
    // One pitch has two spellings on the chip. 686 - 342 = 344 is a whole block, so block 3 reads
    // as 1376, and writing that back normalizes it to block 4 with F-number 342.
    EXPECT_EQ(music::readPitch(2), 3 * 344 + 344);
    music::writePitch(2, music::readPitch(2));
    EXPECT_EQ(music::shadowB0[2], 0x20 | 4 << 2 | 1);
    EXPECT_EQ(music::shadowA0[2], 342 & 0xFF);
    EXPECT_EQ(music::readPitch(2), 4 * 344);
    for (std::uint16_t pitch : {0, 1, 343, 344, 1000, 2751}) {
        music::writePitch(8, pitch);
        EXPECT_EQ(music::readPitch(8), pitch);
    }
    trace.clear();
    music::readPitch(0);
    EXPECT_TRUE(trace.empty()); // from the shadows alone
}

// The chip's level is an attenuation, so the player writes 63 - volume: 33 becomes 30. Volumes
// above 63 count as 63, which keeps the subtraction from going negative.
TEST_F(MusicOplTest, SetVolumeSetsTheCarriersLevelKeepingKeyScale) {
    struct Case {
        std::uint8_t volume, totalLevel;
    };
    for (Case c : {Case{0, 63}, Case{63, 0}, Case{64, 0}, Case{200, 0}, Case{33, 30}}) {
        trace.clear();
        music::shadowLevel[4] = 0x80 | 0x15;
        music::setVolume(4, c.volume);
        // Channel 4's carrier is operator 0x2C: level register 0x4C.
        EXPECT_EQ(oplWrites(), (std::vector<OplWrite>{{0x4C, std::uint8_t(0x80 | c.totalLevel)}}))
            << int(c.volume);
        EXPECT_EQ(music::shadowLevel[4], 0x80 | c.totalLevel);
    }
}

// The record keeps each operator pair carrier first, while the chip gets the modulator first;
// hence the swapped indices. Byte 8 belongs to the channel and goes last.
TEST_F(MusicOplTest, InstrumentGoesModulatorFirstInEachGroupThenTheChannel) {
    const auto r = musictest::markedInstrument(7);
    music::loadInstrument(7, r.data()); // modulator 0x31, carrier 0x34
    EXPECT_EQ(oplWrites(), (std::vector<OplWrite>{{0x31, r[1]},
                                                  {0x34, r[0]},
                                                  {0x51, r[3]},
                                                  {0x54, r[2]},
                                                  {0x71, r[5]},
                                                  {0x74, r[4]},
                                                  {0x91, r[7]},
                                                  {0x94, r[6]},
                                                  {0xF1, r[10]},
                                                  {0xF4, r[9]},
                                                  {0xC7, r[8]}}));
    // Later volume changes take their key-scale bits from this shadow, so loading must store the
    // carrier's level here.
    EXPECT_EQ(music::shadowLevel[7], r[2]);
}

TEST_F(MusicOplTest, SilenceClearsEverythingFrom20hToF5hButLeavesTheModes) {
    music::setChipModes();
    EXPECT_EQ(oplWrites(), (std::vector<OplWrite>{{0x01, 0x20}, {0x08, 0x00}, {0xBD, 0x00}}));
    for (int reg = 0x20; reg <= 0xF5; ++reg) music::oplWrite(std::uint8_t(reg), 0x3F);
    music::shadowB0[0] = 0x31;
    // Drops the mode writes and the fill, so that only the 214 writes of F5h - 20h + 1 registers
    // are counted.
    trace.clear();
    music::silenceChip();
    const auto writes = oplWrites();
    ASSERT_EQ(writes.size(), 214u);
    for (int i = 0; i < 214; ++i) EXPECT_EQ(writes[i], (OplWrite{std::uint8_t(0x20 + i), 0}));
    EXPECT_EQ(pc::opl2Port().registerValue(0x01), 0x20);
    EXPECT_EQ(pc::opl2Port().registerValue(0x08), 0x00);
    EXPECT_EQ(music::shadowB0[0], 0x31); // the shadows are left as they are
}

} // namespace
