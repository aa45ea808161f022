// The terminal's pictures in pixels: the kitty and sixel byte streams of a frame read back by this
// test's own decoders (kitty: the frame's pixels exactly; sixel: the palette indices exactly and the
// colours within 1 %), where a picture goes on the cell grid, and the terminal's answers to the
// questions that choose the protocol.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/graphics_query.h"
#include "host/terminal/kitty_image.h"
#include "host/terminal/pixel_picture.h"
#include "host/terminal/sixel_image.h"

namespace {

using host::Rect;
using host::VideoSize;
using host::tty::PixelProtocol;

// ---- the test's decoders -------------------------------------------------------------------------

int base64Value(char c) {
    // A character outside the alphabet gives -1, and that includes '='. Pixels of three bytes fill
    // whole groups of four characters, so a kitty payload of pixels needs no padding.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// A kitty graphics transmission as the terminal reads it: the first command's keys, the data of all
// its chunks decoded, and what was wrong with the stream (empty when nothing).
struct KittyTransmission {
    std::map<std::string, std::string> keys;
    std::vector<std::uint8_t> data;
    std::string fault;
};

// Takes one command off the front of the stream per turn, collects the chunks in payload, and
// decodes the base64 once the chunks are joined. Broken framing or a bad chunk size returns at
// once with no data; other faults are noted and decoding goes on.
KittyTransmission decodeKitty(std::string_view bytes) {
    KittyTransmission t;
    std::string payload;
    // Starts true so that at least one command is demanded: empty input is reported as a fault of
    // command 0.
    bool more = true;
    for (int command = 0; more; ++command) {
        if (!bytes.starts_with("\x1b_G")) {
            t.fault = "command " + std::to_string(command) + " does not start with ESC _ G";
            return t;
        }
        const std::size_t end = bytes.find("\x1b\\");
        const std::size_t semicolon = bytes.find(';');
        // A missing semicolon is npos, the largest value, so this comparison catches it too. It
        // also catches a semicolon that belongs to a later command.
        if (end == std::string_view::npos || semicolon > end) {
            t.fault = "command " + std::to_string(command) + " is not ended";
            return t;
        }
        std::map<std::string, std::string> keys;
        std::string_view control = bytes.substr(3, semicolon - 3);
        while (!control.empty()) {
            // The last pair has no comma; the minimum turns npos into the rest of the text.
            const std::size_t comma = std::min(control.find(','), control.size());
            const std::string_view pair = control.substr(0, comma);
            const std::size_t equals = pair.find('=');
            keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
            // Skips the comma as well, but must not step past the end after the last pair, where
            // there is none.
            control.remove_prefix(std::min(comma + 1, control.size()));
        }
        const std::string_view chunk = bytes.substr(semicolon + 1, end - semicolon - 1);
        // The protocol allows at most 4096 base64 characters in a chunk. A multiple of four keeps
        // the groups whole, so no pixel byte depends on where the stream was cut.
        if (chunk.size() > 4096 || chunk.size() % 4 != 0) {
            t.fault = "chunk " + std::to_string(command) + " of " + std::to_string(chunk.size()) + " bytes";
            return t;
        }
        if (command == 0)
            t.keys = keys;
        else if (keys.size() != 1) // later chunks carry only m
            t.fault = "chunk " + std::to_string(command) + " has keys besides m";
        // Comes after the check on the number of keys, because operator[] inserts a missing m as
        // an empty string. Such a command counts as the last one.
        more = keys["m"] == "1";
        payload += chunk;
        bytes.remove_prefix(end + 2);
    }
    if (!bytes.empty()) t.fault = "bytes after the last chunk";
    for (std::size_t i = 0; i + 4 <= payload.size(); i += 4) {
        int v = 0;
        // Four characters of six bits make 24 bits, that is three bytes. "/wAA" is 63, 48, 0, 0,
        // which gives 0xFF0000 and so the bytes FF, 00, 00.
        for (std::size_t k = 0; k < 4; ++k) v = v << 6 | base64Value(payload[i + k]);
        t.data.push_back(std::uint8_t(v >> 16));
        t.data.push_back(std::uint8_t(v >> 8));
        t.data.push_back(std::uint8_t(v));
    }
    return t;
}

// A sixel image as a VT340 paints it: the register of each dot (-1 where none painted), the size its
// raster attributes state, the colours its registers were given (in percent).
struct SixelPicture {
    // Both stay zero until the raster attributes are read, so a dot painted before them counts as
    // outside the picture.
    int width = 0, height = 0;
    std::vector<int> dots;
    std::map<int, std::array<int, 3>> registers;
    std::string fault;
    // Rows are stored one after another. There is no range check: the caller keeps x below width
    // and y below height.
    int at(int x, int y) const { return dots[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Plays the stream like a terminal with a pen: x, y and colour are the pen's state, paint sets
// dots and moves it right, and the control characters move it or change its colour. The first
// fault ends the reading.
SixelPicture decodeSixel(std::string_view bytes) {
    SixelPicture p;
    const std::size_t q = bytes.find('q');
    if (!bytes.starts_with("\x1bP") || q == std::string_view::npos || !bytes.ends_with("\x1b\\")) {
        p.fault = "not a DCS ... q ... ST";
        return p;
    }
    // Drops everything up to and including the q, and the two bytes of the closing ESC \. The
    // parameters before the q are not examined.
    std::string_view body = bytes.substr(q + 1, bytes.size() - q - 3);
    // Takes digits off the front of body. Without a digit it returns 0 and takes nothing.
    auto number = [&]() {
        int n = 0;
        while (!body.empty() && body[0] >= '0' && body[0] <= '9') {
            n = n * 10 + (body[0] - '0');
            body.remove_prefix(1);
        }
        return n;
    };
    // The list has at least one element, even when no digit follows, so the callers may read a[0]
    // unasked.
    auto numbers = [&]() {
        std::vector<int> list{number()};
        while (!body.empty() && body[0] == ';') {
            body.remove_prefix(1);
            list.push_back(number());
        }
        return list;
    };
    int x = 0, y = 0, colour = 0;
    auto paint = [&](char c, int count) {
        // A sixel character carries six dots, one above the other, with bit 0 at the top. '?' is 0
        // and paints nothing but still moves x on; 'A' is 2 and paints the second row; '~' is 63
        // and paints all six.
        const int bits = c - '?';
        for (int i = 0; i < count; ++i, ++x)
            for (int k = 0; k < 6; ++k) {
                if (!(bits >> k & 1)) continue;
                // Reached for set bits only, so a last band may hang over the bottom as long as
                // its lower bits are clear. With 25 rows the fifth band starts at y = 24 and may
                // use bit 0 alone.
                if (x >= p.width || y + k >= p.height) {
                    p.fault = "a dot outside the stated size";
                    continue;
                }
                p.dots[std::size_t(y + k) * std::size_t(p.width) + std::size_t(x)] = colour;
            }
    };
    while (!body.empty() && p.fault.empty()) {
        const char c = body[0];
        body.remove_prefix(1);
        if (c == '"') {
            // The attributes must precede the dots, since they give the picture its size and set
            // its dots to -1, meaning unpainted.
            const std::vector<int> a = numbers();
            if (a.size() != 4 || a[0] != 1 || a[1] != 1) p.fault = "raster attributes not 1;1;W;H";
            if (a.size() == 4) {
                p.width = a[2];
                p.height = a[3];
                p.dots.assign(std::size_t(p.width) * std::size_t(p.height), -1);
            }
        } else if (c == '#') {
            // One number selects a register; five numbers with 2 in second place define it as red,
            // green and blue in percent. Either form makes it the current colour.
            const std::vector<int> a = numbers();
            colour = a[0];
            if (a.size() == 5 && a[1] == 2)
                p.registers[a[0]] = {a[2], a[3], a[4]};
            else if (a.size() != 1)
                p.fault = "a colour that is not #n;2;r;g;b";
        } else if (c == '!') {
            // The count stands before the character it repeats, so that character is taken here as
            // well: !60~ paints 60 columns of six dots.
            const int count = number();
            if (body.empty()) break;
            paint(body[0], count);
            body.remove_prefix(1);
        } else if (c == '$') {
            // Back to the left edge of the same band, so that another colour can fill the dots the
            // earlier ones left.
            x = 0;
        } else if (c == '-') {
            x = 0;
            y += 6;
        } else if (c >= '?' && c <= '~') {
            paint(c, 1);
        } else {
            p.fault = std::string("unexpected byte ") + std::to_string(int(std::uint8_t(c)));
        }
    }
    return p;
}

// ---- frames to send --------------------------------------------------------------------------------

// A frame of `colours` different colours laid out so that neighbours differ.
pc::Frame patternFrame(int width, int height, int colours) {
    pc::Frame f;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A step right adds 7 to the number and a step down adds 13, so neighbours differ for
            // the colour counts used here. The count must not exceed 256: 37 is odd, so i * 37 %
            // 256 gives a different red for each i below 256, and 255 - i stays at zero or above.
            const std::uint32_t i = std::uint32_t(x * 7 + y * 13) % std::uint32_t(colours);
            f.pixels.push_back((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i));
        }
    return f;
}

// ---- kitty ---------------------------------------------------------------------------------------

struct KittyCase {
    int width, height;
    VideoSize factors;
};

class KittyImages : public ::testing::TestWithParam<KittyCase> {};

TEST_P(KittyImages, DecodeToTheFramesPixelsBlownUp) {
    const KittyCase c = GetParam();
    const pc::Frame frame = patternFrame(c.width, c.height, 256);
    // Text already in the string has to survive, because the encoder appends to it. The decoder is
    // given what follows these six characters.
    std::string bytes = "before";
    // The three numbers come back as the keys i, c and r: the image's number, then its columns and
    // rows of cells.
    host::tty::encodeKittyImage(frame, c.factors, {42, 100, 37}, bytes);
    ASSERT_TRUE(bytes.starts_with("before"));
    const KittyTransmission t = decodeKitty(std::string_view(bytes).substr(6));
    ASSERT_EQ(t.fault, "");
    const int width = c.width * c.factors.width, height = c.height * c.factors.height;
    // Sizes s and v count pixels after the blow-up. The value of m depends on the length of the
    // data, so it is copied from the stream; the decoder has already followed it from chunk to
    // chunk.
    const std::map<std::string, std::string> keys = {{"a", "T"},
                                                     {"f", "24"},
                                                     {"s", std::to_string(width)},
                                                     {"v", std::to_string(height)},
                                                     {"i", "42"},
                                                     {"p", "1"},
                                                     {"c", "100"},
                                                     {"r", "37"},
                                                     {"C", "1"},
                                                     {"q", "2"},
                                                     {"m", t.keys.at("m")}};
    EXPECT_EQ(t.keys, keys);
    ASSERT_EQ(t.data.size(), std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Whole-number division leads from a blown-up pixel back to its source. With factors 3
            // and 4, pixel (5, 7) comes from frame pixel (1, 1).
            const std::uint32_t want = frame.pixels[std::size_t(y / c.factors.height) * std::size_t(c.width) +
                                                    std::size_t(x / c.factors.width)];
            const std::uint8_t* got = &t.data[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            ASSERT_EQ(std::uint32_t(got[0]) << 16 | std::uint32_t(got[1]) << 8 | got[2], want)
                << "pixel " << x << ", " << y;
        }
}

// 32 x 32 pixels are 3072 bytes, or 4096 characters: one full chunk. 33 x 31 pixels give 4092
// characters, just under the limit. The intro's 960 x 800 pixels fill exactly 750 chunks, and the
// text screen's 720 x 800 end in half a chunk.
INSTANTIATE_TEST_SUITE_P(Sizes, KittyImages,
                         ::testing::Values(KittyCase{320, 200, {3, 4}}, // the intro on 1280 x 800
                                           KittyCase{720, 400, {1, 2}}, // text
                                           KittyCase{32, 32, {1, 1}},   // exactly one chunk
                                           KittyCase{33, 31, {1, 1}},   // a short last chunk
                                           KittyCase{1, 1, {5, 2}}));

TEST(KittyImages, DeleteNamesTheImageAndFreesItsData) {
    EXPECT_EQ(host::tty::kittyDelete(7), "\x1b_Ga=d,d=I,i=7,q=2\x1b\\");
}

// ---- sixel ---------------------------------------------------------------------------------------

TEST(IndexColours, NumbersColoursInTheOrderTheyFirstShow) {
    pc::Frame f;
    f.width = 3;
    f.height = 2;
    // Three colours in six pixels. The third pixel repeats the first and so gets index 0 again,
    // while white, met fourth, becomes index 2.
    f.pixels = {0x102030, 0x000000, 0x102030, 0xFFFFFF, 0x000000, 0x102030};
    host::tty::IndexedImage image;
    ASSERT_TRUE(host::tty::indexColours(f, image));
    EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{0, 1, 0, 2, 1, 0}));
    EXPECT_EQ(image.palette, (std::vector<std::uint32_t>{0x102030, 0x000000, 0xFFFFFF}));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);

    const pc::Frame all = patternFrame(64, 64, 256);
    // The same image object is used again on purpose of the check: its three old colours must be
    // gone, or the palette would not come to 256.
    ASSERT_TRUE(host::tty::indexColours(all, image));
    EXPECT_EQ(image.palette.size(), 256u);
    pc::Frame tooMany = all;
    // The colour replaced here also shows at (31, 3), where 7 * 31 + 13 * 3 = 256, so the palette
    // gains a colour without losing one.
    tooMany.pixels[0] = 0x123456; // a 257th colour, beside the 256 still there
    EXPECT_FALSE(host::tty::indexColours(tooMany, image));
}

struct SixelCase {
    int width, height, colours;
    // Where the picture lies within the sixel image, in dots. x and y are margins, so the image
    // measures x + width by y + height.
    Rect picture;
};

class SixelImages : public ::testing::TestWithParam<SixelCase> {};

TEST_P(SixelImages, DecodeToThePaletteIndicesScaledAndTheColoursWithinOnePercent) {
    const SixelCase c = GetParam();
    host::tty::IndexedImage raster;
    ASSERT_TRUE(host::tty::indexColours(patternFrame(c.width, c.height, c.colours), raster));
    // Makes sure the small frame really shows the number of colours asked for; the register count
    // below relies on it.
    ASSERT_EQ(raster.palette.size(), std::size_t(c.colours));
    std::string bytes;
    host::tty::SixelEncoder encoder;
    encoder.encode(raster, c.picture, bytes);
    const SixelPicture p = decodeSixel(bytes);
    ASSERT_EQ(p.fault, "");
    ASSERT_EQ(p.width, c.picture.x + c.picture.width);
    ASSERT_EQ(p.height, c.picture.y + c.picture.height);
    // A dot shows the raster pixel whose span in the picture holds the dot's centre: with a whole factor
    // each dot of the raster is a block of the same size.
    auto source = [](int i, int from, int to) {
        // The centre of dot i lies at (2i + 1) / (2 * to) of the picture, and raster pixel s ends
        // at (s + 1) / from. Multiplying both out keeps the test in whole numbers. From 7 to 17,
        // dot 2 gives 35: not below 34 for s = 0, but below 68 for s = 1, so it shows pixel 1. A
        // centre exactly on a border belongs to the next pixel.
        for (int s = 0; s < from; ++s)
            if ((2 * i + 1) * from < 2 * (s + 1) * to) return s;
        return from - 1;
    };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int px = x - c.picture.x, py = y - c.picture.y;
            // Dots in the margin must stay unpainted, which the decoder gives as -1. No test is
            // needed to the right or below, since the image ends where the picture does.
            const bool inside = px >= 0 && py >= 0;
            const int want = inside ? raster.indices[std::size_t(source(py, c.height, c.picture.height)) *
                                                         std::size_t(c.width) +
                                                     std::size_t(source(px, c.width, c.picture.width))]
                                    : -1;
            ASSERT_EQ(p.at(x, y), want) << "dot " << x << ", " << y;
        }
    // Every palette entry needs its register, also when the picture is smaller than the raster.
    ASSERT_EQ(p.registers.size(), raster.palette.size());
    for (const auto& [index, percent] : p.registers) {
        const std::uint32_t rgb = raster.palette[std::size_t(index)];
        const int components[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
        // Registers hold whole percents, and one percent is 2.55 steps of 255. A component of 128
        // sent as 50 reads back as 127.5, well within that.
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(percent[std::size_t(k)] * 255 / 100.0 - components[k]), 2.55)
                << "register " << index << " component " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SixelImages,
    ::testing::Values(SixelCase{32, 20, 256, {0, 0, 96, 80}}, // whole factors 3 x 4, every register
                      SixelCase{32, 20, 2, {5, 7, 64, 40}},   // a margin above and to the left
                      SixelCase{32, 20, 16, {13, 2, 32, 20}}, // the raster's own size
                      SixelCase{30, 25, 100, {0, 0, 30, 25}}, // a last band of one row
                      SixelCase{7, 5, 5, {1, 3, 17, 13}},     // no whole factor: nearest
                      SixelCase{40, 30, 8, {0, 0, 20, 15}})); // smaller than the raster

TEST(SixelImages, RunsOfOneCharacterAreRepeats) {
    // One colour over 60 columns and six rows: one sixel character 60 times, written as !60~.
    pc::Frame f;
    f.width = 2;
    f.height = 1;
    // Two equal pixels share one register, and stretching them to 60 columns must give a single
    // run, not one run per pixel.
    f.pixels = {0xFF0000, 0xFF0000};
    host::tty::IndexedImage raster;
    ASSERT_TRUE(host::tty::indexColours(f, raster));
    std::string bytes;
    host::tty::SixelEncoder().encode(raster, {0, 0, 60, 6}, bytes);
    // In order: the introducer, the raster attributes for 60 x 6 dots, register 0 defined as pure
    // red, register 0 selected, and the run. The 1 among the introducer's parameters leaves
    // unpainted dots as they were on the screen.
    EXPECT_EQ(bytes, "\x1bP0;1;0q\"1;1;60;6#0;2;100;0;0#0!60~\x1b\\");
}

// ---- where the picture goes ------------------------------------------------------------------------

struct LayoutCase {
    // Serves as the label on failure and, with other characters replaced, as part of the test's
    // name.
    const char* name;
    PixelProtocol protocol;
    // Columns, rows, cell width, cell height, then the largest sixel image the terminal takes,
    // where 0 by 0 sets no limit.
    host::tty::PixelGrid grid;
    // Row, column, columns and rows in cells, then the blow-up factors, then the picture's
    // rectangle in pixels. Sixel cases place the picture by the rectangle and keep factors of 1;
    // kitty cases place it by cells and leave the rectangle empty. A wholly empty layout means
    // there is no room for a picture.
    host::tty::PixelLayout expected;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, FourThirdsCentredAsLargeAsTheGridAllows) {
    const LayoutCase& c = GetParam();
    // The 320 x 200 frame is shown at 4:3, not at 8:5, so its pixels are taller than wide. Kitty
    // factors are rounded down, but not below 1: 1067 / 320 gives 3 and 800 / 200 gives 4. With a
    // largest image of 800 x 480 the picture is 640 wide and centred in those 800 pixels, hence
    // the margin of 80.
    EXPECT_EQ(host::tty::layoutPicture(c.protocol, c.grid, {320, 200}), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Grids, Layouts,
    ::testing::Values(
        // 1000 x 1200 pixels above the last row: 1000 x 750, centred down.
        LayoutCase{"sixel, tall grid",
                   PixelProtocol::sixel,
                   {100, 61, 10, 20, 0, 0},
                   {0, 0, 100, 60, {1, 1}, {0, 225, 1000, 750}}},
        // 1280 x 800 (the benchmark's area): 1067 x 800, centred across.
        LayoutCase{"sixel, wide grid",
                   PixelProtocol::sixel,
                   {160, 51, 8, 16, 0, 0},
                   {0, 0, 160, 50, {1, 1}, {106, 0, 1067, 800}}},
        LayoutCase{"sixel, the terminal's largest image",
                   PixelProtocol::sixel,
                   {160, 51, 8, 16, 800, 480},
                   {0, 0, 160, 50, {1, 1}, {80, 0, 640, 480}}},
        LayoutCase{"sixel, one row", PixelProtocol::sixel, {80, 1, 8, 16, 0, 0}, {}},
        // 1000 x 1200: 1000 x 750 is 100 x 37.5 cells, 38 rows, blown up 3 x 3 for 1000 x 760.
        LayoutCase{
            "kitty, tall grid", PixelProtocol::kitty, {100, 60, 10, 20, 0, 0}, {11, 0, 100, 38, {3, 3}, {}}},
        // 1280 x 800: 1067 x 800 is 133 x 50 cells, blown up 3 x 4.
        LayoutCase{
            "kitty, wide grid", PixelProtocol::kitty, {160, 50, 8, 16, 0, 0}, {0, 13, 133, 50, {3, 4}, {}}},
        LayoutCase{"kitty, one cell", PixelProtocol::kitty, {1, 1, 8, 16, 0, 0}, {0, 0, 1, 1, {1, 1}, {}}},
        LayoutCase{"no cell size", PixelProtocol::kitty, {80, 25, 0, 0, 0, 0}, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        std::string name;
        // A parameter name may hold letters, digits and underscores only, and two names that
        // differ just in punctuation would clash. The cast is needed because isalnum is undefined
        // for negative characters.
        for (char c : std::string(info.param.name)) name += std::isalnum(std::uint8_t(c)) ? c : '_';
        return name;
    });

// ---- the terminal's answers ----------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    std::string bytes;
    // Fields left out at the end of a case keep their defaults and are compared too, so a short
    // list also says what must not have been answered.
    host::tty::GraphicsAnswers expected;
};

// Compares field by field, so a field added to GraphicsAnswers must be added here or a difference
// in it goes unnoticed. The tests use it inside EXPECT_TRUE: from gtest's own templates an
// operator in this unnamed namespace would not be found.
bool operator==(const host::tty::GraphicsAnswers& a, const host::tty::GraphicsAnswers& b) {
    return a.attributesAnswered == b.attributesAnswered && a.sixel == b.sixel && a.kitty == b.kitty &&
           a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight &&
           a.colourRegisters == b.colourRegisters && a.sixelWidth == b.sixelWidth &&
           a.sixelHeight == b.sixelHeight;
}

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, ReadWholeOrByteByByte) {
    // The cell size answer gives the height first: 6;20;10 means cells 10 wide and 20 high. In the
    // answer ending in c, a parameter 4 stands for sixel. An answer with a failure status, such as
    // ?1;3;0S, leaves its fields at zero, and one malformed number discards the whole answer but
    // not those after it.
    const AnswerCase& c = GetParam();
    host::tty::AnswerReader whole, bytewise;
    whole.feed(c.bytes);
    // A terminal's answer can arrive split at any point, so the reader must carry a half-read
    // sequence from one feed to the next. The view points at the loop variable and is valid for
    // that one call.
    for (char b : c.bytes) bytewise.feed(std::string_view(&b, 1));
    EXPECT_TRUE(whole.answers() == c.expected) << c.name;
    EXPECT_TRUE(bytewise.answers() == c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Answers,
    ::testing::Values(
        AnswerCase{"xterm as a VT340",
                   "\x1b[6;20;10t\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c",
                   {true, true, false, 10, 20, 256, 1000, 1000}},
        AnswerCase{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62;c", {true, false, true, 8, 16, 0, 0, 0}},
        AnswerCase{
            "kitty's protocol refused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", {true, false, false}},
        AnswerCase{"tmux", "\x1b[?1;2c", {true}},
        AnswerCase{"an error for XTSMGRAPHICS", "\x1b[?1;3;0S\x1b[?62;4c", {true, true}},
        AnswerCase{"keys typed in between", "a\x1b[Ab\x1b[?62;4;22c", {true, true}},
        AnswerCase{"nothing yet", "\x1b[6;20;10t", {false, false, false, 10, 20}},
        // What no terminal sends (a sign, a character among the digits) is no answer.
        AnswerCase{"numbers with signs",
                   "\x1b[6;-20;10t\x1b[?1;0;-256S\x1b[?2;0;-280;1024S\x1b[?2;0;1+0;1024S\x1b[?62;4c",
                   {true, true}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) {
        std::string name;
        // The same replacement as for the layouts: "kitty's protocol refused" becomes
        // kitty_s_protocol_refused.
        for (char c : std::string(info.param.name)) name += std::isalnum(std::uint8_t(c)) ? c : '_';
        return name;
    });

TEST(ChooseProtocol, ByHandOrAsTheAnswersOffer) {
    using host::TerminalGraphics;
    // The sets differ in one respect at a time. noCell offers both protocols but gets no cell
    // size, which alone rules pictures out under automatic. sixel and both leave the register
    // count unanswered, and that does not count against sixel as an answer of 16 does.
    host::tty::GraphicsAnswers none, kitty, sixel, sixel16, both, noCell;
    none.cellWidth = kitty.cellWidth = sixel.cellWidth = sixel16.cellWidth = both.cellWidth = 8;
    none.cellHeight = kitty.cellHeight = sixel.cellHeight = sixel16.cellHeight = both.cellHeight = 16;
    kitty.kitty = both.kitty = noCell.kitty = true;
    sixel.sixel = sixel16.sixel = both.sixel = noCell.sixel = true;
    sixel16.colourRegisters = 16;
    // A choice made by hand wins over the answers: kitty is taken though nothing was offered, and
    // sixel even without a cell size and inside a multiplexer. Automatic prefers kitty when both
    // are offered, but a multiplexer rules kitty out and leaves sixel.
    const struct {
        TerminalGraphics asked;
        const host::tty::GraphicsAnswers& answers;
        bool multiplexer;
        PixelProtocol expected;
    } cases[] = {
        {TerminalGraphics::automatic, none, false, PixelProtocol::none},
        {TerminalGraphics::automatic, kitty, false, PixelProtocol::kitty},
        {TerminalGraphics::automatic, sixel, false, PixelProtocol::sixel},
        {TerminalGraphics::automatic, both, false, PixelProtocol::kitty},
        {TerminalGraphics::automatic, sixel16, false, PixelProtocol::none}, // too few registers
        {TerminalGraphics::automatic, noCell, false, PixelProtocol::none},
        {TerminalGraphics::automatic, kitty, true, PixelProtocol::none},
        {TerminalGraphics::automatic, both, true, PixelProtocol::sixel}, // the multiplexer's own sixel
        {TerminalGraphics::kitty, none, false, PixelProtocol::kitty},
        {TerminalGraphics::sixel, noCell, true, PixelProtocol::sixel},
        {TerminalGraphics::blocks, both, false, PixelProtocol::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::tty::chooseProtocol(c.asked, c.answers, c.multiplexer), c.expected)
            << int(c.asked) << " " << c.answers.kitty << c.answers.sixel << " " << c.multiplexer;
}

} // namespace
