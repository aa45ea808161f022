// PNG (RFC 2083: chunks with CRC-32) around a zlib stream (RFC 1950: header, Adler-32) of deflate stored
// blocks (RFC 1951 3.2.4: at most 65,535 bytes each, with their length and its complement).
#include "host/web/stored_png.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace host::page {

namespace {

// The CRC-32 of PNG and zlib (polynomial EDB88320h, reflected), its table derived once.
const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = crcTable()[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view bytes) {
    constexpr std::uint32_t base = 65521;
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : bytes) {
        a = (a + byte) % base;
        b = (b + a) % base;
    }
    return b << 16 | a;
}

void bigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(value >> shift & 0xFF);
}

void chunk(std::string& out, std::string_view type, std::string_view data) {
    bigEndian(out, std::uint32_t(data.size()));
    const std::size_t typeAt = out.size();
    out += type;
    out += data;
    bigEndian(out, crc32(std::string_view(out).substr(typeAt)));
}

} // namespace

std::string storedPng(const pc::Frame& frame) {
    std::string header;
    bigEndian(header, std::uint32_t(frame.width));
    bigEndian(header, std::uint32_t(frame.height));
    header += std::string_view("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, filters, no interlace

    // Each row: filter type 0 (none), then the pixels' red, green and blue.
    std::string raw;
    raw.reserve(std::size_t(frame.height) * (1 + 3 * std::size_t(frame.width)));
    for (int y = 0; y < frame.height; ++y) {
        raw += '\0';
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t pixel =
                frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)];
            raw += char(pixel >> 16 & 0xFF);
            raw += char(pixel >> 8 & 0xFF);
            raw += char(pixel & 0xFF);
        }
    }

    constexpr std::size_t mostPerBlock = 65535;
    std::string zlib = "\x78\x01"; // deflate with a 32 KiB window, no dictionary, fastest
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(mostPerBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        zlib += char(last ? 1 : 0); // BFINAL, BTYPE 00: stored
        zlib += char(length & 0xFF);
        zlib += char(length >> 8);
        zlib += char(~length & 0xFF);
        zlib += char(~length >> 8 & 0xFF);
        zlib.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    bigEndian(zlib, adler32(raw));

    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

} // namespace host::page
