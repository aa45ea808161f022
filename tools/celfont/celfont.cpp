// celfont: the font-image maker. Draws the intro's glyphs from character art, colours them, and writes
// the picture with its palette as an Autodesk Animator CEL image in a C++ array definition.
//
//   celfont --name NAME --include HEADER --output FILE.cpp [--image FILE.cel] SOURCE
//
// Source format (text; '#' starts a comment line; sections opened by a line holding only their name):
//
//   @palette        one entry a line: index red green blue (0-63); entries not given are black
//   @capitals       the 27 characters of the capitals' band, drawn as their fill (see below)
//   @small          the 26 small letters
//   @digits         the digits and the point
//
// In a glyph section, a line ": A B C" names the glyphs of a group, and the rows that follow draw them
// side by side, one field per glyph, separated by blanks: '#' a pixel, '.' none. All rows of a field are
// equally wide. A group has 11 rows for capitals (cell rows 0-10), 10 for small letters (cell rows 2-11)
// and 8 for digits (cell rows 3-10); fields stand at cell column 0, capitals' at column 1.
//
// Colours, as the tool applies them (palette indices):
//   capitals  a fill whose main colour rises row by row: 71 (72 where the stroke goes on downwards) in
//             row 0, 72 in row 1, 73 in rows 2-7, 74, 75, 76 in rows 8-10. An empty pixel in the crook
//             of two strokes (a fill pixel beside it and one above or below it) takes its row's main
//             colour less 6 (65-70): that rounds the corners and softens joins and diagonal steps.
//             Around the fill, every other empty pixel touching it, also diagonally, is outline colour
//             80: one column either side and the row under the fill, which for a fill reaching row 10 is
//             image row 11, below the cell.
//   small     one colour a row: 70 in cell row 2, one more each row down to 79 in row 11; no outline.
//   digits    one colour a row: 70 in cell row 3, one more each row down to 77 in row 10.
//
// Checks: every character of each set is drawn once; capitals are 7 pixels wide with their outline (M and
// W 8, I 3); no glyph leaves its cell (the capitals' outline row under the cell excepted); no pixel is
// drawn twice (the digit band overlaps the small letters' band).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "byte_array_source.h"
#include "font_image.h"
#include "glyph_sets.h"

namespace {

using adintro::GlyphSet;

constexpr std::uint8_t outlineColour = 80;
constexpr std::size_t imageBytes =
    adintro::fontPixelsOffset + std::size_t(adintro::fontImageWidth) * adintro::fontImageHeight;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "celfont: error: %s\n", message.c_str());
    std::exit(1);
}

struct Glyph {
    int line = 0;                  // where it is drawn in the source
    std::vector<std::string> rows; // '#' and '.', all equally wide
    bool at(int r, int c) const {
        return r >= 0 && r < int(rows.size()) && c >= 0 && c < int(rows[0].size()) && rows[r][c] == '#';
    }
};

struct Band {
    const GlyphSet* set;
    int firstRow; // the cell row of the art's first row
    int artRows;
    int firstColumn; // the cell column of the art's first column
    std::map<char, Glyph> glyphs;
};

struct Source {
    std::uint8_t palette[768] = {};
    Band capitals{&adintro::upperGlyphs, 0, 11, 1, {}};
    Band small{&adintro::lowerGlyphs, 2, 10, 0, {}};
    Band digits{&adintro::digitGlyphs, 3, 8, 0, {}};
};

std::vector<std::string> fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

Source readSource(const std::string& file) {
    std::ifstream in(file);
    if (!in) fail("cannot open " + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    Source source;
    Band* band = nullptr;
    bool inPalette = false;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        const std::string where = file + ":" + std::to_string(at + 1) + ": ";
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        if (line == "@palette" || line == "@capitals" || line == "@small" || line == "@digits") {
            inPalette = line == "@palette";
            band = line == "@capitals" ? &source.capitals
                   : line == "@small"  ? &source.small
                   : line == "@digits" ? &source.digits
                                       : nullptr;
            continue;
        }
        if (inPalette) {
            const auto f = fields(line);
            int v[4];
            if (f.size() != 4) fail(where + "a palette line is: index red green blue");
            for (int i = 0; i < 4; ++i) {
                char* end = nullptr;
                v[i] = int(std::strtol(f[i].c_str(), &end, 10));
                if (*end || v[i] < 0 || v[i] > (i == 0 ? 255 : 63)) fail(where + "bad palette value " + f[i]);
            }
            for (int i = 0; i < 3; ++i) source.palette[v[0] * 3 + i] = std::uint8_t(v[i + 1]);
            continue;
        }
        if (!band) fail(where + "text outside a section");
        if (line[0] != ':') fail(where + "a group of glyphs starts with a line \": A B C\"");
        const auto names = fields(line.substr(1));
        std::vector<Glyph> group(names.size());
        for (int r = 0; r < band->artRows; ++r) {
            if (++at >= lines.size())
                fail(where + "the group has fewer than " + std::to_string(band->artRows) + " rows");
            const auto row = fields(lines[at]);
            const std::string rowWhere = file + ":" + std::to_string(at + 1) + ": ";
            if (row.size() != names.size()) fail(rowWhere + "not one field for each glyph of the group");
            for (std::size_t g = 0; g < row.size(); ++g) {
                if (row[g].find_first_not_of("#.") != std::string::npos)
                    fail(rowWhere + "a field holds only # and .");
                if (r > 0 && row[g].size() != group[g].rows[0].size()) fail(rowWhere + "field width changes");
                group[g].rows.push_back(row[g]);
            }
        }
        for (std::size_t g = 0; g < names.size(); ++g) {
            if (names[g].size() != 1 || band->set->characters.find(names[g][0]) == std::string_view::npos)
                fail(where + "'" + names[g] + "' is not a character of this band");
            if (band->glyphs.count(names[g][0])) fail(where + "'" + names[g] + "' is drawn twice");
            group[g].line = int(at + 1);
            band->glyphs[names[g][0]] = group[g];
        }
    }
    for (const Band* b : {&source.capitals, &source.small, &source.digits})
        for (char c : b->set->characters)
            if (!b->glyphs.count(c)) fail(file + ": '" + std::string(1, c) + "' is not drawn");
    return source;
}

// ---- colouring ----------------------------------------------------------------------------------------

std::uint8_t capitalMainColour(int row, bool goesOnDown) {
    static constexpr std::uint8_t byRow[11] = {71, 72, 73, 73, 73, 73, 73, 73, 74, 75, 76};
    return row == 0 && goesOnDown ? 72 : byRow[row];
}

// An empty pixel of the fill's box in the crook of two strokes (a fill pixel beside it and one above or
// below it) is shaded: that rounds outer corners and fills the inner corner of a join or a diagonal step.
bool inCrook(const Glyph& g, int r, int c) {
    return (g.at(r, c - 1) || g.at(r, c + 1)) && (g.at(r - 1, c) || g.at(r + 1, c));
}

// A glyph's pixels in cell coordinates, coloured: (row, column) -> palette index.
std::map<std::pair<int, int>, std::uint8_t> colourGlyph(const Band& band, const Source& source, char ch,
                                                        const Glyph& g) {
    std::map<std::pair<int, int>, std::uint8_t> pixels;
    const int rows = int(g.rows.size()), width = int(g.rows[0].size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) {
            if (!g.at(r, c)) continue;
            const int cellRow = band.firstRow + r, cellColumn = band.firstColumn + c;
            std::uint8_t colour;
            if (&band == &source.capitals)
                colour = capitalMainColour(r, g.at(r + 1, c));
            else
                colour = std::uint8_t(70 + r);
            pixels[{cellRow, cellColumn}] = colour;
        }
    if (&band == &source.capitals) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c)
                if (!g.at(r, c) && inCrook(g, r, c))
                    pixels[{band.firstRow + r, band.firstColumn + c}] =
                        std::uint8_t(capitalMainColour(r, false) - 6);
        for (int r = 0; r <= rows; ++r)
            for (int c = -1; c <= width; ++c) {
                if (g.at(r, c) || pixels.count({band.firstRow + r, band.firstColumn + c})) continue;
                bool touches = false;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) touches = touches || g.at(r + dr, c + dc);
                if (touches) pixels[{band.firstRow + r, band.firstColumn + c}] = outlineColour;
            }
        const int expected = ch == 'M' || ch == 'W' ? 8 : ch == 'I' ? 3 : 7;
        if (width + 2 != expected)
            fail("capital '" + std::string(1, ch) + "' (line " + std::to_string(g.line) + ") is " +
                 std::to_string(width + 2) + " pixels wide with its outline, not " +
                 std::to_string(expected));
    }
    return pixels;
}

std::vector<std::uint8_t> makeImage(const Source& source) {
    std::vector<std::uint8_t> image(imageBytes, 0);
    auto put16 = [&](std::size_t at, unsigned v) {
        image[at] = std::uint8_t(v), image[at + 1] = std::uint8_t(v >> 8);
    };
    const unsigned pixelBytes = unsigned(adintro::fontImageWidth * adintro::fontImageHeight);
    put16(0, 0x9119); // signature
    put16(2, unsigned(adintro::fontImageWidth));
    put16(4, unsigned(adintro::fontImageHeight));
    put16(6, 0);   // x position
    put16(8, 0);   // y position
    image[10] = 8; // bits per pixel
    image[11] = 0; // no compression
    put16(12, pixelBytes & 0xFFFF);
    put16(14, pixelBytes >> 16);
    std::copy(std::begin(source.palette), std::end(source.palette),
              image.begin() + adintro::fontPaletteOffset);

    // Who drew each pixel: a stamped cell must hold nothing but its own glyph.
    std::vector<std::string> owner(pixelBytes);
    for (const Band* band : {&source.capitals, &source.small, &source.digits}) {
        const GlyphSet& set = *band->set;
        for (const auto& [ch, glyph] : band->glyphs) {
            const int k = int(set.characters.find(ch));
            for (const auto& [place, colour] : colourGlyph(*band, source, ch, glyph)) {
                const auto [r, c] = place;
                const bool outlineBelowCell =
                    band == &source.capitals && r == set.cellRows && colour == outlineColour;
                if (r < 0 || c < 0 || c >= set.cellColumns || (r >= set.cellRows && !outlineBelowCell))
                    fail("'" + std::string(1, ch) + "' (line " + std::to_string(glyph.line) +
                         ") leaves its cell");
                const int imageRow = set.originRow + r, imageColumn = k * set.columnPitch + c;
                const std::size_t at =
                    std::size_t(imageRow) * adintro::fontImageWidth + std::size_t(imageColumn);
                if (!owner[at].empty())
                    fail("'" + std::string(1, ch) + "' draws over '" + owner[at] + "' at image row " +
                         std::to_string(imageRow) + ", column " + std::to_string(imageColumn));
                owner[at] = std::string(1, ch);
                image[adintro::fontPixelsOffset + at] = colour;
            }
        }
    }
    for (const Band* band : {&source.capitals, &source.small, &source.digits}) {
        const GlyphSet& set = *band->set;
        for (std::size_t k = 0; k < set.characters.size(); ++k)
            for (int r = 0; r < set.cellRows; ++r)
                for (int c = 0; c < set.cellColumns; ++c) {
                    const std::size_t at = std::size_t(set.originRow + r) * adintro::fontImageWidth +
                                           k * std::size_t(set.columnPitch) + std::size_t(c);
                    if (!owner[at].empty() && owner[at][0] != set.characters[k])
                        fail("the cell of '" + std::string(1, set.characters[k]) + "' holds a pixel of '" +
                             owner[at] + "'");
                }
    }
    return image;
}

// ---- output ---------------------------------------------------------------------------------------------

void writeSource(const std::string& file, const std::string& name, const std::string& include,
                 const std::string& sourceName, const std::vector<std::uint8_t>& bytes) {
    std::ostringstream out;
    out << "// Made by the font-image maker from " << sourceName << ". Edit that source, not this file.\n";
    out << "#include \"" << include << "\"\n\n";
    out << byteArrayDefinition(name, bytes);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << out.str();
    if (!f) fail("cannot write " + file);
}

} // namespace

int main(int argc, char** argv) {
    std::string name, include, output, image, source;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) fail(arg + " wants a value");
            const std::string value = argv[++i];
            if (arg == "--name")
                name = value;
            else if (arg == "--include")
                include = value;
            else if (arg == "--output")
                output = value;
            else if (arg == "--image")
                image = value;
            else
                fail("unknown option " + arg);
        } else if (source.empty()) {
            source = arg;
        } else {
            fail("more than one source given");
        }
    }
    if (name.empty() || include.empty() || output.empty() || source.empty())
        fail("usage: celfont --name NAME --include HEADER --output FILE.cpp [--image FILE.cel] SOURCE");

    const std::vector<std::uint8_t> bytes = makeImage(readSource(source));
    const auto slash = source.find_last_of('/');
    writeSource(output, name, include, slash == std::string::npos ? source : source.substr(slash + 1), bytes);
    if (!image.empty()) {
        std::ofstream f(image, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) fail("cannot write " + image);
    }
    std::printf("celfont: %s: %zu bytes\n", name.c_str(), bytes.size());
    return 0;
}
