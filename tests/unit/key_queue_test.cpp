// The queue of typed keys in front of the BIOS buffer: a long paste arrives whole and in order without
// a bell, the buffer is kept full as the program reads, and Ctrl-Break empties both.
#include "host/core/key_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "bios/bios.h"
#include "bios/keyboard.h"
#include "pc_fixture.h"

namespace {

// A person who typed far ahead of the program: everything is in the host's queue, and the BIOS
// buffer is filled from it whenever the program waits on the keyboard.
class TypedAhead : public pc::Host {
  public:
    host::KeyQueue queue;
    int bells = 0;
    void keyboardIdle() override { queue.fillBiosBuffer(); }
    void bell() override { ++bells; }
};

class KeyQueueTest : public PcTest {
  protected:
    void SetUp() override {
        PcTest::SetUp();
        pc::attachHost(&typist);
    }
    static std::uint16_t readKey() {
        bios::Regs r;
        r.setAh(bios::keyboardService::readKey);
        bios::int16(r);
        return r.ax;
    }
    TypedAhead typist;
};

TEST_F(KeyQueueTest, TwoHundredKeysArriveInOrderWithoutABell) {
    std::vector<std::uint16_t> typed;
    for (int i = 0; i < 200; ++i) typed.push_back(bios::key::forCharacter(std::uint8_t('!' + i % 90)));
    for (std::uint16_t k : typed) typist.queue.push(k);
    std::vector<std::uint16_t> read;
    for (int i = 0; i < 200; ++i) {
        read.push_back(readKey());
        EXPECT_LE(bios::bufferedKeyCount(), 15);
    }
    EXPECT_EQ(read, typed);
    EXPECT_EQ(typist.bells, 0);
    EXPECT_TRUE(typist.queue.empty());
}

TEST_F(KeyQueueTest, FillsTheBiosBufferToItsFifteenKeys) {
    for (int i = 0; i < 40; ++i) typist.queue.push(bios::key::forCharacter('a'));
    typist.queue.fillBiosBuffer();
    EXPECT_EQ(bios::bufferedKeyCount(), 15);
    EXPECT_TRUE(bios::keyBufferFull());
    EXPECT_EQ(typist.queue.size(), 25u);
    typist.queue.fillBiosBuffer(); // no room: nothing moves, nothing beeps
    EXPECT_EQ(typist.queue.size(), 25u);
    EXPECT_EQ(typist.bells, 0);
}

TEST_F(KeyQueueTest, CtrlBreakJumpsTheQueueAndEmptiesIt) {
    for (int i = 0; i < 30; ++i) typist.queue.push(bios::key::forCharacter('x'));
    typist.queue.fillBiosBuffer();
    typist.queue.pressCtrlBreak();
    EXPECT_TRUE(typist.queue.empty());
    // The BIOS buffer holds only what Ctrl-Break stores: 0000h, and the break flag is up.
    EXPECT_EQ(bios::bufferedKeyCount(), 1);
    EXPECT_EQ(bios::peekBufferedKey(), 0x0000);
    EXPECT_NE(pc::peekByte(0x40, 0x71) & 0x80, 0);
}

} // namespace
