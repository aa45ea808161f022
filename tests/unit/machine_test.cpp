// The emulated machine: the timer's rates, interrupt delivery and end of interrupt, the VGA status
// register's frame, the cost of bus accesses, the DAC, the port trace and the emulated time in realtime.
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "bios/bios.h"
#include "bios/power_on.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2_port.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc_fixture.h"

namespace {

using pc::Ticks;

using MachineTest = PcTest;

TEST_F(MachineTest, BiosTimerTicksAtEighteenPointTwoHertz) {
    pc::idleUntil(pc::ticksFromSeconds(10.0));
    // 10 s at 1,193,181.8 Hz / 65536 = 182.06 interrupts.
    EXPECT_EQ(biosTicks(), 182u);
}

TEST_F(MachineTest, ReprogrammedTimerRaisesInterruptsAtItsRate) {
    pc::disableInterrupts();
    pc::outPort(0x43, 0x36);
    pc::outPort(0x40, 23864 & 0xFF); // 50 Hz
    pc::outPort(0x40, 23864 >> 8);
    pc::enableInterrupts();
    Ticks start = pc::now();
    pc::idleUntil(start + pc::ticksFromSeconds(2.01));
    EXPECT_EQ(biosTicks(), 100u);
}

TEST_F(MachineTest, InterruptWaitsForTheInterruptFlag) {
    static int taken;
    taken = 0;
    pc::setVector(8, pc::codeAddress([] {
                      ++taken;
                      pc::outPort(0x20, 0x20);
                  }));
    pc::disableInterrupts();
    pc::idleUntil(pc::ticksFromSeconds(0.2)); // three edges, coalesced while IF is clear
    EXPECT_EQ(taken, 0);
    pc::enableInterrupts();
    EXPECT_EQ(taken, 1);
}

TEST_F(MachineTest, NoFurtherTimerInterruptUntilEndOfInterrupt) {
    static int taken;
    taken = 0;
    pc::setVector(8, pc::codeAddress([] { ++taken; })); // never acknowledges
    pc::idleUntil(pc::ticksFromSeconds(0.5));
    EXPECT_EQ(taken, 1);
    pc::outPort(0x20, 0x20);
    EXPECT_EQ(taken, 2); // the request that came meanwhile is delivered once, at once
}

TEST_F(MachineTest, HandlerChainsToTheBiosThroughTheOldVector) {
    static pc::FarAddress old;
    static int taken;
    taken = 0;
    old = pc::getVector(8);
    pc::setVector(8, pc::codeAddress([] {
                      ++taken;
                      pc::callFar(old);
                  }));
    pc::idleUntil(pc::ticksFromSeconds(1.0));
    EXPECT_EQ(taken, 18);
    EXPECT_EQ(biosTicks(), 18u);
}

TEST_F(MachineTest, StatusRegisterFollowsTheSeventyHertzFrame) {
    // Find a retrace start by polling as a program would, then measure the next one.
    auto waitRetrace = [] {
        while (pc::inPort(0x3DA) & 8) {
        }
        while (!(pc::inPort(0x3DA) & 8)) {
        }
        return pc::now();
    };
    Ticks first = waitRetrace();
    Ticks second = waitRetrace();
    double period = pc::secondsFromTicks(second - first);
    EXPECT_NEAR(period, 1.0 / 70.086, 2e-6);
    // The retrace lasts two lines, 63.6 us; display-disabled covers it.
    Ticks inRetrace = pc::now();
    while (pc::inPort(0x3DA) & 8) {
    }
    EXPECT_NEAR(pc::secondsFromTicks(pc::now() - inRetrace), 63.56e-6, 2e-6);
    EXPECT_EQ(pc::inPort(0x3DA) & 1, 1); // still below the picture
}

TEST_F(MachineTest, PollingTheStatusRegisterCostsFewHostIterations) {
    std::vector<pc::PortAccess> trace;
    pc::tracePorts(&trace);
    while (pc::inPort(0x3DA) & 8) {
    }
    while (!(pc::inPort(0x3DA) & 8)) {
    }
    pc::tracePorts(nullptr);
    // One poll per status change (two per displayed line at most), not one per microsecond.
    EXPECT_LT(trace.size(), 2000u);
}

// The status register is read from the VGA's cache of the raster state: whatever way time moves between
// the reads (a poll that is skipped ahead, other bus work, a long idle, a mode set with another dot
// clock), each read gives what the raster worked out afresh gives at that tick, and a skipped poll never
// passes the tick the bits change at (it lands on it, or on an event of another device before it).
TEST_F(MachineTest, StatusReadsAgreeWithTheRasterWorkedOutAfresh) {
    const pc::Vga& vga = pc::vga();
    std::vector<pc::PortAccess> trace;
    pc::tracePorts(&trace);
    std::size_t exactLandings = 0;
    std::uint32_t seed = 7;
    for (int round = 0; round < 2000; ++round) {
        seed = seed * 1103515245u + 12345u;
        if (round % 100 == 99) call10(round % 200 == 99 ? 0x0013 : 0x0003);
        switch (seed >> 16 & 3) {
        case 0: pc::idleUntil(pc::now() + (seed >> 20) % 5000); break;
        case 1: pc::pokeVideoByte(pc::graphicsSegment, 0, 0); break;
        default:
            for (int reads = int(seed >> 24 & 15), first = reads; reads >= 0; --reads) {
                pc::inPort(0x3DA);
                const pc::PortAccess& read = trace.back();
                ASSERT_EQ(read.value, vga.statusAt(read.time).bits)
                    << "round " << round << ", at " << read.time;
                // The read before it in the poll, with no other access (a timer interrupt) in between.
                const pc::PortAccess& before = trace[trace.size() - 2];
                if (reads < first && before.port == 0x3DA && read.time > before.time + pc::portAccessTicks) {
                    Ticks change = vga.statusAt(before.time).until;
                    ASSERT_LE(read.time, change) << "round " << round;
                    exactLandings += read.time == change;
                }
            }
        }
    }
    pc::tracePorts(nullptr);
    EXPECT_GT(exactLandings, 100u); // the polls were skipped ahead, not only read one by one
}

TEST_F(MachineTest, PortAccessesCostBusTime) {
    Ticks start = pc::now();
    for (int i = 0; i < 1000; ++i) pc::outPort(0x3C8, 0);
    EXPECT_NEAR(pc::secondsFromTicks(pc::now() - start), 1000e-6, 30e-6);
}

TEST_F(MachineTest, VideoCopyCostsOneAccessPerMove) {
    struct Case {
        std::size_t bytes;
        pc::AccessWidth width;
        Ticks accesses;
    };
    const Case cases[] = {
        {64000, pc::AccessWidth::byte, 64000},       {64000, pc::AccessWidth::word, 32000},
        {64000, pc::AccessWidth::doubleword, 16000}, {7, pc::AccessWidth::doubleword, 1 + 3},
        {5, pc::AccessWidth::word, 2 + 1},           {0, pc::AccessWidth::doubleword, 0},
    };
    std::vector<std::uint8_t> source(64000);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 13 + 1);
    pc::disableInterrupts(); // no timer handler's time in the measurement
    for (const Case& c : cases) {
        std::memset(pc::farPtr(pc::graphicsSegment, 0), 0, 0x10000);
        Ticks start = pc::now();
        pc::copyToVideo(pc::graphicsSegment, 0x10, source.data(), c.bytes, c.width);
        EXPECT_EQ(pc::now() - start, c.accesses * pc::videoAccessTicks)
            << c.bytes << " bytes, width " << int(c.width);
        EXPECT_EQ(std::memcmp(pc::farPtr(pc::graphicsSegment, 0x10), source.data(), c.bytes), 0) << c.bytes;
        EXPECT_EQ(pc::peekByte(pc::graphicsSegment, std::uint16_t(0x10 + c.bytes)), 0) << c.bytes;
    }
}

TEST_F(MachineTest, DacKeepsSixBitsAndAdvancesItsIndexes) {
    pc::outPort(0x3C8, 10);
    for (std::uint8_t v : {0xFF, 0x15, 0x2A, 1, 2, 3}) pc::outPort(0x3C9, v);
    pc::outPort(0x3C7, 10);
    std::uint8_t read[6];
    for (auto& v : read) v = pc::inPort(0x3C9);
    EXPECT_EQ(read[0], 0x3F);
    EXPECT_EQ(read[1], 0x15);
    EXPECT_EQ(read[2], 0x2A);
    EXPECT_EQ(read[3], 1);
    EXPECT_EQ(read[5], 3);
    EXPECT_EQ(pc::inPort(0x3C7), 3); // last index write went to the read index
}

// What the DAC's output stage shows of an entry.
TEST(VgaDacTest, WidensSixBitComponentsByRounding) {
    struct Case {
        std::uint8_t in, out;
    };
    const Case cases[] = {{0x00, 0}, {0x15, 85}, {0x2A, 170}, {0x3F, 255},
                          {0x01, 4}, {0x02, 8},  {0x20, 130}, {0x3E, 251}};
    for (auto c : cases) EXPECT_EQ(pc::widenComponent(c.in), c.out) << int(c.in);
    for (unsigned v = 0; v < 64; ++v) {
        double exact = v * 255.0 / 63.0;
        EXPECT_LT(std::abs(pc::widenComponent(std::uint8_t(v)) - exact), 0.5) << v;
    }
    EXPECT_EQ(pc::rgbOf(pc::Rgb6{0x2A, 0x15, 0x00}), 0xAA5500u); // brown
    EXPECT_EQ(pc::rgbOf(pc::Rgb6{0x3F, 0x00, 0x15}), 0xFF0055u);
}

TEST_F(MachineTest, TracesPortAccessesInOrder) {
    std::vector<pc::PortAccess> trace;
    pc::tracePorts(&trace);
    pc::outPort(0x388, 0x20);
    pc::inPort(0x388);
    pc::outPort(0x389, 0x01);
    pc::tracePorts(nullptr);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_TRUE(trace[0].isWrite);
    EXPECT_EQ(trace[1].value, 0x06); // an OPL2 with idle timers
    EXPECT_EQ(trace[2].port, 0x389);
    EXPECT_LT(trace[0].time, trace[2].time);
    EXPECT_EQ(pc::opl2Port().registerValue(0x20), 0x01);
}

// Whatever the program touches that this PC does not model is noted, each thing with how often; what is
// modelled is not.
TEST_F(MachineTest, NotesWhatItDoesNotModel) {
    for (int i = 0; i < 3; ++i) pc::inPort(0x201); // nobody on the bus: a game port
    pc::outPort(0x3B4, 0x0E);                      // the monochrome CRT controller
    pc::inPort(0x3C2);                             // the VGA's input status 0
    pc::outPort(0x43, 0x54);                       // timer channel 1 (memory refresh)
    pc::inPort(0x42);                              // timer channel 2 (the speaker)
    pc::outPort(0x20, 0x11);                       // the interrupt controller's initialisation
    bios::Regs r;
    r.ax = 0x5500;
    bios::int16(r);
    pc::inPort(0x3DA); // modelled ones, for contrast
    pc::outPort(0x3C8, 0);
    pc::inPort(0x40);
    pc::outPort(0x20, 0x20);
    pc::outPort(0x20, 0x0B);
    const std::map<std::string, std::uint64_t> expected = {
        {"port 0201h (read)", 3},
        {"port 03B4h (write)", 1},
        {"port 03C2h (read)", 1},
        {"timer channel 1", 1},
        {"timer channel 2", 1},
        {"INT 16h AX=5500h", 1},
        {"interrupt controller command 11h", 1},
    };
    EXPECT_EQ(pc::unmodelledAccesses(), expected);
    bios::powerOn();
    EXPECT_TRUE(pc::unmodelledAccesses().empty()); // a fresh start forgets them
}

TEST_F(MachineTest, FastAndRealtimeGiveTheSameEmulatedTime) {
    auto run = [](pc::Speed speed) {
        bios::powerOn();
        pc::setSpeed(speed);
        for (int i = 0; i < 3; ++i) {
            while (pc::inPort(0x3DA) & 8) {
            }
            while (!(pc::inPort(0x3DA) & 8)) {
            }
        }
        return std::pair(pc::now(), biosTicks());
    };
    auto fast = run(pc::Speed::fast);
    auto realtime = run(pc::Speed::realtime);
    EXPECT_EQ(fast, realtime);
}

TEST_F(MachineTest, RebasedWallClockGoesOnWithoutCatchingUp) {
    // A stop of the process (200 ms here) leaves the wall clock ahead of emulated time. Rebased, the
    // next 50 emulated ms take 50 wall ms again instead of passing at once as a catch-up burst would.
    using Clock = std::chrono::steady_clock;
    pc::setSpeed(pc::Speed::realtime);
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.01));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pc::rebaseWallClock();
    const auto start = Clock::now();
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.05));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
}

} // namespace
