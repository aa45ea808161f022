// The WAV writer: the header it completes describes the 16-bit mono samples that follow, and a file it
// cannot create is reported with its path.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/wav.h"

namespace {

TEST(Wav, HeaderDescribesTheSamples) {
    const auto path = std::filesystem::temp_directory_path() / "wav_test.wav";
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    const host::Status written = host::writeWav(path.string(), samples.data(), samples.size(), 49716);
    ASSERT_TRUE(written) << written.reason();
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    // Stops here on a wrong length, since the readers below index without bounds checks. Six
    // samples give 44 + 12 = 56 bytes.
    ASSERT_EQ(bytes.size(), 44 + 2 * samples.size());
    const auto u32 = [&](std::size_t at) {
        // The top byte becomes unsigned before the shift: as an int, 0x80 or more would not fit
        // after moving up 24 bits.
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | unsigned(bytes[at + 3]) << 24;
    };
    const auto u16 = [&](std::size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out the eight bytes of the tag and the size field itself: 56 - 8 = 48
    // here.
    EXPECT_EQ(u32(4), 36 + 2 * samples.size());
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u); // PCM
    EXPECT_EQ(u16(22), 1u); // mono
    EXPECT_EQ(u32(24), 49716u);
    EXPECT_EQ(u32(28), 2 * 49716u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(u32(40), 2 * samples.size());
    // The cast to 16 bits brings the sign back: -32768 is stored as the bytes 00 80 and read as
    // 0x8000.
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(static_cast<std::int16_t>(u16(44 + 2 * i)), samples[i]);
}

TEST(Wav, UnwritablePathIsReported) {
    // One valid sample, so that the missing directory is what makes the write fail.
    const std::int16_t s = 0;
    const host::Status written = host::writeWav("/nonexistent-dir/x.wav", &s, 1, 49716);
    EXPECT_FALSE(written);
    EXPECT_NE(written.reason().find("/nonexistent-dir/x.wav"), std::string::npos);
}

} // namespace
