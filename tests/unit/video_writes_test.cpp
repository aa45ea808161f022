// Video memory written in counted batches costs exactly what a call per byte costs: the same emulated
// time, the same bus accesses, and timer interrupts taken after the same byte.
#include <vector>

#include "bios/power_on.h"
#include "pc/pc.h"
#include "pc_fixture.h"

namespace {

constexpr std::size_t frameBytes = 64000;

struct Interrupted {
    pc::Ticks at;
    std::size_t bytesWritten; // how much of the frame the handler found written
    friend bool operator==(const Interrupted&, const Interrupted&) = default;
};

std::vector<Interrupted> interruptions;

void recordInterruption() {
    const std::uint8_t* frame = pc::farPtr(pc::graphicsSegment, 0);
    std::size_t written = 0;
    while (written < frameBytes && frame[written] != 0) ++written;
    interruptions.push_back({pc::now(), written});
    pc::outPort(0x20, 0x20);
}

struct Outcome {
    std::vector<Interrupted> interruptions;
    pc::Ticks elapsed;
    std::uint64_t accesses;
    std::vector<std::uint8_t> frame;
};

// A fresh PC with the timer at about 12 kHz, so that interrupts fall all through the frame; `write` puts
// 64,000 non-zero bytes at A000:0000.
template <typename Write>
Outcome runWith(Write write) {
    bios::powerOn();
    interruptions.clear();
    pc::setVector(8, pc::codeAddress(recordInterruption));
    pc::disableInterrupts();
    pc::outPort(0x43, 0x36);
    pc::outPort(0x40, 97); // an odd divisor: the interrupts fall at ever other places in a group
    pc::outPort(0x40, 0);
    pc::enableInterrupts();
    const pc::Ticks start = pc::now();
    const std::uint64_t accesses = pc::busAccessCount();
    write();
    Outcome run{interruptions, pc::now() - start, pc::busAccessCount() - accesses, {}};
    const std::uint8_t* frame = pc::farPtr(pc::graphicsSegment, 0);
    run.frame.assign(frame, frame + frameBytes);
    return run;
}

std::uint8_t byteAt(std::size_t i) {
    return std::uint8_t(1 + i % 251);
}

using VideoWritesTest = PcTest;

TEST_F(VideoWritesTest, GroupsCostWhatSingleWritesCost) {
    const Outcome single = runWith([] {
        for (std::size_t i = 0; i < frameBytes; ++i)
            pc::pokeVideoByte(pc::graphicsSegment, std::uint16_t(i), byteAt(i));
    });
    // Rows of 64 groups of 5, as the intro's renderer writes them; a row in which an interrupt falls due
    // takes the path that counts group by group.
    const Outcome grouped = runWith([] {
        std::size_t i = 0;
        for (std::size_t row = 0; row < frameBytes / 320; ++row)
            pc::writeVideoGroups<5, 64>(pc::graphicsSegment, std::uint16_t(row * 320),
                                        [&] { return byteAt(i++); });
    });
    // The bytes' bus time, and the handlers' end-of-interrupt writes.
    EXPECT_EQ(single.elapsed, pc::Ticks(frameBytes) * pc::videoAccessTicks +
                                  pc::Ticks(single.interruptions.size()) * pc::portAccessTicks);
    EXPECT_GT(single.interruptions.size(), 40u);
    EXPECT_EQ(grouped.interruptions, single.interruptions);
    EXPECT_EQ(grouped.elapsed, single.elapsed);
    EXPECT_EQ(grouped.accesses, single.accesses);
    EXPECT_EQ(grouped.frame, single.frame);
}

} // namespace
