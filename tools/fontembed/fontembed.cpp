// Builds the VGA ROM character shapes from Debian's console-data fonts and writes them out as C++ source.
//
//   fontembed DEFAULT8X16.psf DEFAULT8X9.psf OUTPUT.cpp
//
// default8x16 is a dump of what a VGA shows in mode 03h (the 8x16 table with the 9x16 alternates
// merged); the first eight rows of each default8x9 glyph are the VGA's 8x8 table. Both carry a few
// Linux-side edits, which are put back to the IBM ROM's bytes here so that the screens look exactly as
// they did on the real card.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace {

constexpr int glyphCount = 256;

struct Psf {
    int height = 0;
    std::vector<std::uint8_t> glyphs; // glyphCount * height bytes, glyph index = CP437 code
};

// PSF1: magic 36h 04h, a mode byte (bit 0 = 512 glyphs, bits 1-2 = Unicode table follows) and the
// glyph height in bytes; the glyphs follow, one byte a row, bit 7 leftmost.
host::Result<Psf> readPsf1(const std::string& path, int expectedHeight) {
    auto fail = [&](const std::string& why) { return host::Failure{path + ": " + why}; };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open");
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) return fail("not a PSF1 font (bad magic)");
    // A 512-glyph font would not be a plain code-page-437 table.
    if (data[2] & 0x01) return fail("has 512 glyphs, expected 256");
    int height = data[3];
    if (height != expectedHeight)
        return fail("glyphs are " + std::to_string(height) + " rows high, expected " +
                    std::to_string(expectedHeight));
    std::size_t bytes = std::size_t(glyphCount) * std::size_t(height);
    if (data.size() < 4 + bytes) return fail("truncated glyph table");
    Psf font;
    font.height = height;
    font.glyphs.assign(data.begin() + 4, data.begin() + 4 + std::ptrdiff_t(bytes));
    return font;
}

// Rows of a glyph that the IBM ROM shows differently from console-data: `from` is what console-data
// 1.12 holds there, `to` the ROM's bytes.
struct Patch {
    int code;
    int firstRow;
    std::vector<std::uint8_t> from;
    std::vector<std::uint8_t> to;
};

const std::vector<Patch> patches8x16 = {
    // Hyphen: the ROM's is seven pixels wide.
    {0x2D, 7, {0x7E}, {0xFE}},
    // Zero: console-data slashes it; in 9-dot text the VGA shows its 9x16 alternate, an oval with a dot.
    {0x30,
     2,
     {0x7C, 0xC6, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0xC6, 0x7C},
     {0x3C, 0x66, 0xC3, 0xC3, 0xDB, 0xDB, 0xC3, 0xC3, 0x66, 0x3C}},
    // At sign: the ROM's starts one line lower.
    {0x40, 2, {0x7C, 0xC6}, {0x00, 0x7C}},
    // Top half of the integral sign: the ROM's stem is straight.
    {0xF4, 5, {0x1B}, {0x18}},
};

const std::vector<Patch> patches8x8 = {
    // E1h is the Greek beta with a descender in the ROM, not the German sharp s.
    {0xE1,
     0,
     {0x78, 0xCC, 0xCC, 0xD8, 0xC6, 0xC6, 0xCC, 0x00},
     {0x00, 0x78, 0xCC, 0xF8, 0xCC, 0xF8, 0xC0, 0xC0}},
    // Gamma: the ROM's starts one row lower.
    {0xE2,
     0,
     {0xFC, 0xCC, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00},
     {0x00, 0xFC, 0xCC, 0xC0, 0xC0, 0xC0, 0xC0, 0x00}},
};

void applyPatches(std::vector<std::uint8_t>& glyphs, int height, const std::vector<Patch>& patches,
                  const char* name) {
    for (const Patch& p : patches) {
        std::uint8_t* rows = &glyphs[std::size_t(p.code) * std::size_t(height) + std::size_t(p.firstRow)];
        bool asExpected = true, alreadyRom = true;
        for (std::size_t i = 0; i < p.to.size(); ++i) {
            asExpected = asExpected && rows[i] == p.from[i];
            alreadyRom = alreadyRom && rows[i] == p.to[i];
        }
        // A different console-data release may have changed a glyph; the ROM bytes still win, but say
        // so, since neighbouring rows we keep might then be wrong as well.
        if (!asExpected && !alreadyRom)
            std::fprintf(
                stderr,
                "fontembed: note: %s glyph %02Xh is not the console-data 1.12 shape; patched anyway\n", name,
                p.code);
        for (std::size_t i = 0; i < p.to.size(); ++i) rows[i] = p.to[i];
    }
}

void writeTable(std::FILE* out, const char* name, const std::vector<std::uint8_t>& glyphs, int height) {
    std::fprintf(out, "const std::uint8_t %s[256 * %d] = {\n", name, height);
    for (int c = 0; c < glyphCount; ++c) {
        std::fprintf(out, "    /* %02Xh */", c);
        for (int r = 0; r < height; ++r) std::fprintf(out, " 0x%02X,", glyphs[std::size_t(c * height + r)]);
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "};\n\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontembed DEFAULT8X16.psf DEFAULT8X9.psf OUTPUT.cpp\n");
        return 2;
    }
    const host::Result<Psf> read16 = readPsf1(argv[1], 16), read9 = readPsf1(argv[2], 9);
    for (const host::Result<Psf>* read : {&read16, &read9}) {
        if (!*read) {
            std::fprintf(stderr, "fontembed: %s\n", read->reason().c_str());
            return 1;
        }
    }
    const Psf &font16 = *read16, &font9 = *read9;

    std::vector<std::uint8_t> shapes8x16 = font16.glyphs;
    // The ninth row of default8x9 only continues box characters downwards for 9-line cells; the
    // 8x8 table is the first eight.
    std::vector<std::uint8_t> shapes8x8(std::size_t(glyphCount) * 8);
    for (int c = 0; c < glyphCount; ++c)
        for (int r = 0; r < 8; ++r) shapes8x8[std::size_t(c * 8 + r)] = font9.glyphs[std::size_t(c * 9 + r)];
    applyPatches(shapes8x16, 16, patches8x16, "8x16");
    applyPatches(shapes8x8, 8, patches8x8, "8x8");

    std::string tmp = std::string(argv[3]) + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "fontembed: cannot write %s\n", tmp.c_str());
        return 1;
    }
    std::fprintf(out,
                 "// Generated by tools/fontembed from console-data's default8x16 and default8x9 fonts,\n"
                 "// with the glyphs that differ from the IBM VGA ROM put back to the ROM's bytes.\n"
                 "#include \"bios/rom_font.h\"\n\nnamespace bios {\n\n");
    writeTable(out, "romFont8x16", shapes8x16, 16);
    writeTable(out, "romFont8x8", shapes8x8, 8);
    std::fprintf(out, "} // namespace bios\n");
    bool ok = std::fflush(out) == 0 && !std::ferror(out);
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), argv[3]) != 0) {
        std::fprintf(stderr, "fontembed: cannot write %s\n", argv[3]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
