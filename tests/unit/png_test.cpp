// The PNG writers: what libpng's writes, with or without opacity, and what the browser page's stored
// encoder writes read back pixel for pixel with libpng, and a file that cannot be written says why.
#include "host/png/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/output_file.h"
#include "host/web/stored_png.h"

namespace {

struct Decoded {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<std::uint32_t> pixels;
};

// Reads a PNG back with libpng; pixels are filled only for 8-bit RGB and RGBA (opacity in the top byte).
Decoded readBack(const std::string& path) {
    Decoded d;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> rgb;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Decoded{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.bitDepth = png_get_bit_depth(png, info);
    d.colourType = png_get_color_type(png, info);
    std::size_t rowBytes = png_get_rowbytes(png, info);
    rgb.resize(rowBytes * d.height);
    rows.resize(d.height);
    for (png_uint_32 y = 0; y < d.height; ++y) rows[y] = &rgb[y * rowBytes];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    const bool alpha = d.colourType == PNG_COLOR_TYPE_RGBA;
    const std::size_t channels = alpha ? 4 : 3;
    if ((alpha || d.colourType == PNG_COLOR_TYPE_RGB) && d.bitDepth == 8)
        for (std::size_t i = 0; i < std::size_t(d.width) * d.height; ++i) {
            const png_byte* p = &rgb[channels * i];
            d.pixels.push_back(std::uint32_t(alpha ? p[3] : 0) << 24 | std::uint32_t(p[0]) << 16 |
                               std::uint32_t(p[1]) << 8 | p[2]);
        }
    d.ok = true;
    return d;
}

std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("vyo_png_test_") + name)).string();
}

TEST(Png, WritesEightBitRgbThatReadsBackPixelForPixel) {
    pc::Frame frame;
    frame.width = 7; // odd, so rows are not a multiple of four bytes
    frame.height = 5;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            frame.pixels.push_back(std::uint32_t(x * 37) << 16 | std::uint32_t(y * 51) << 8 |
                                   std::uint32_t((x ^ y) * 29));
    frame.pixels[0] = 0xFFFFFF;
    frame.pixels[34] = 0x000000;
    frame.pixels[12] = 0xAA5500;

    std::string path = tempPath("roundtrip.png");
    const host::Status written = host::writePng(path, frame);
    ASSERT_TRUE(written) << written.reason();
    Decoded d = readBack(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 7u);
    EXPECT_EQ(d.height, 5u);
    EXPECT_EQ(d.bitDepth, 8);
    EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(d.pixels, frame.pixels);
}

TEST(Png, WritesEightBitRgbaWithTheTopByteAsOpacity) {
    pc::Frame frame;
    frame.width = 3; // 12-byte rows
    frame.height = 2;
    frame.pixels = {0x00000000, 0xFF55FF55, 0x80FFFF55, 0x01AA0000, 0xFFFFFFFF, 0x7F123456};

    std::string path = tempPath("alpha.png");
    const host::Status written = host::writePngWithAlpha(path, frame);
    ASSERT_TRUE(written) << written.reason();
    Decoded d = readBack(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 3u);
    EXPECT_EQ(d.height, 2u);
    EXPECT_EQ(d.bitDepth, 8);
    EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(d.pixels, frame.pixels);
}

TEST(Png, ReportsWhyItCannotWrite) {
    pc::Frame frame{2, 2, {1, 2, 3, 4}};
    const host::Status unwritable = host::writePng("/nonexistent-directory/shot.png", frame);
    EXPECT_FALSE(unwritable);
    EXPECT_NE(unwritable.reason().find("/nonexistent-directory/shot.png"), std::string::npos)
        << unwritable.reason();

    pc::Frame empty;

    std::string path = tempPath("empty.png");
    const host::Status nothing = host::writePng(path, empty);
    EXPECT_FALSE(nothing);
    EXPECT_FALSE(nothing.reason().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    // No error string wanted: still just false.
    EXPECT_FALSE(host::writePng(path, empty));
}

// One pixel; image data that fills exactly one stored block (51 rows of 1 + 3 × 428 bytes: 65,535),
// and one byte more (a row of 1 + 3 × 21,845); the intro's picture (192,200 bytes, three blocks); the
// text modes' size.
TEST(StoredPng, ReadsBackPixelForPixelWithLibpng) {
    for (const auto& [width, height] : {std::pair{1, 1}, {428, 51}, {21'845, 1}, {320, 200}, {720, 400}}) {
        pc::Frame frame{width, height, {}};
        for (int i = 0; i < width * height; ++i)
            frame.pixels.push_back(std::uint32_t(i) * 2'654'435'761u >> 8);
        const std::string path = tempPath("stored.png");
        const host::Status written = host::writeWholeFile(path, host::page::storedPng(frame));
        ASSERT_TRUE(written) << written.reason();
        Decoded d = readBack(path);
        std::filesystem::remove(path);
        ASSERT_TRUE(d.ok) << width << " x " << height;
        EXPECT_EQ(d.width, png_uint_32(width));
        EXPECT_EQ(d.height, png_uint_32(height));
        EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(d.pixels, frame.pixels) << width << " x " << height;
    }
}

} // namespace
