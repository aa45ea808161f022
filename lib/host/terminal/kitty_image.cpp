// Kitty graphics images: each pixel's three bytes are exactly four base64 characters, so a pixel is
// encoded in two look-ups of a table of every 12-bit value's two characters, a row blown up across is
// its pixels' characters repeated, and a row blown up down is the row's characters copied. (The table's
// pairs are stored for a little-endian host, as x86, ARM and WebAssembly are.)
#include "host/terminal/kitty_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace host::tty {

namespace {

// The protocol's limit on the base64 data of one escape code.
constexpr std::size_t chunkBytes = 4096;

// Every 12-bit value as its two base64 characters, the first in the low byte.
struct Base64Pairs {
    std::array<std::uint16_t, 4096> pairs{};
    constexpr Base64Pairs() {
        constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (unsigned v = 0; v < 4096; ++v)
            pairs[v] = std::uint16_t(std::uint8_t(alphabet[v >> 6]) | std::uint8_t(alphabet[v & 63]) << 8);
    }
};
constexpr Base64Pairs base64;

// 0x00RRGGBB as the four base64 characters of its bytes R, G, B, in memory order.
std::uint32_t base64Pixel(std::uint32_t rgb) {
    return std::uint32_t(base64.pairs[rgb >> 12 & 0xFFF]) | std::uint32_t(base64.pairs[rgb & 0xFFF]) << 16;
}

} // namespace

void encodeKittyImage(const pc::Frame& raster, VideoSize factors, const KittyPlacement& placement,
                      std::string& out) {
    if (raster.width <= 0 || raster.height <= 0 || factors.width <= 0 || factors.height <= 0) return;
    const std::size_t width = std::size_t(raster.width) * std::size_t(factors.width);
    const std::size_t height = std::size_t(raster.height) * std::size_t(factors.height);
    const std::size_t rowBytes = width * 4, dataBytes = rowBytes * height;

    // The first chunk carries the keys: RGB, the size, the image and its one placement (a new image
    // under the same number replaces the old with its placements), the cells, the cursor left where
    // it is (C=1) and no answer, not even an error (q=2).
    std::string head = "\x1b_Ga=T,f=24,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                       ",i=" + std::to_string(placement.imageId) +
                       ",p=1,c=" + std::to_string(placement.columns) +
                       ",r=" + std::to_string(placement.rows) + ",C=1,q=2,m=";
    constexpr std::string_view more = "\x1b\\\x1b_Gm=1;", last = "\x1b\\\x1b_Gm=0;";
    const std::size_t chunks = (dataBytes + chunkBytes - 1) / chunkBytes;
    const std::size_t start = out.size();
    out.resize(start + head.size() + 2 + dataBytes + (chunks - 1) * more.size() + 2);
    char* at = out.data() + start;
    std::memcpy(at, head.data(), head.size());
    at += head.size();
    *at++ = chunks > 1 ? '1' : '0';
    *at++ = ';';

    // The base64 of one blown-up row, then copied into the chunks as often as the row repeats.
    std::string row(rowBytes, '\0');
    std::size_t leftInChunk = chunkBytes, chunk = 0;
    for (int y = 0; y < raster.height; ++y) {
        char* into = row.data();
        const std::uint32_t* pixels = raster.pixels.data() + std::size_t(y) * std::size_t(raster.width);
        for (int x = 0; x < raster.width; ++x) {
            const std::uint32_t four = base64Pixel(pixels[x]);
            for (int repeat = 0; repeat < factors.width; ++repeat, into += 4) std::memcpy(into, &four, 4);
        }
        for (int repeat = 0; repeat < factors.height; ++repeat) {
            const char* from = row.data();
            std::size_t left = rowBytes;
            while (left > 0) {
                if (leftInChunk == 0) {
                    const std::string_view separator = ++chunk + 1 == chunks ? last : more;
                    std::memcpy(at, separator.data(), separator.size());
                    at += separator.size();
                    leftInChunk = chunkBytes;
                }
                const std::size_t n = std::min(left, leftInChunk);
                std::memcpy(at, from, n);
                at += n;
                from += n;
                left -= n;
                leftInChunk -= n;
            }
        }
    }
    std::memcpy(at, "\x1b\\", 2);
}

std::string kittyDelete(std::uint32_t imageId) {
    // d=I: the image with this number, its placements and its data.
    return "\x1b_Ga=d,d=I,i=" + std::to_string(imageId) + ",q=2\x1b\\";
}

} // namespace host::tty
