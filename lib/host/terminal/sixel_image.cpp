// Sixel images: the palette as colour registers, then the picture band by band (six rows of dots), each
// register's dots of a band as one line of sixel characters, returned to the band's start with '$'.
// A band is worked out in the raster's columns, since each of them shows as a run of equal image
// columns: the runs make the '!' repeats by themselves, and a band costs what the raster has, not what
// the image has.
#include "host/terminal/sixel_image.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace host::tty {

namespace {

constexpr std::size_t maximumColours = 256;

void appendNumber(std::string& out, int n) {
    char digits[12];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
    (void)error; // twelve digits hold any int
    out.append(digits, end);
}

// A component 0-255 as the percentage a sixel colour register takes, rounded to nearest.
int percentOf(std::uint32_t component) {
    return int((component * 100 + 127) / 255);
}

// `count` sixel characters `c`: '!' and the count once that is shorter than the characters.
void appendRun(std::string& out, char c, int count) {
    if (count <= 0) return;
    if (count > 3) {
        out += '!';
        appendNumber(out, count);
        out += c;
    } else {
        out.append(std::size_t(count), c);
    }
}

// Where each of `to` samples falls in `from`: the one whose centre is nearest, ties to the left.
int nearestSource(int i, int from, int to) {
    return int((2LL * i + 1) * from / (2LL * to));
}

} // namespace

bool indexColours(const pc::Frame& frame, IndexedImage& out) {
    out.width = frame.width;
    out.height = frame.height;
    out.indices.resize(frame.pixels.size());
    out.palette.clear();
    // An open-addressed table of the colours seen; a colour is looked up only when it differs from the
    // pixel before it, which in pictures it mostly does not.
    constexpr std::size_t slots = 1024; // four times the colours it can hold, so probes stay short
    std::array<std::uint32_t, slots> key;
    std::array<std::uint8_t, slots> value{};
    key.fill(0xFFFFFFFF); // no 0x00RRGGBB colour
    std::uint32_t last = 0xFFFFFFFF;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const std::uint32_t colour = frame.pixels[i] & 0xFFFFFF;
        if (colour != last) {
            std::size_t slot = (colour * 2654435761u) >> 22; // Fibonacci hashing to 10 bits
            while (key[slot] != colour && key[slot] != 0xFFFFFFFF) slot = (slot + 1) % slots;
            if (key[slot] != colour) {
                if (out.palette.size() == maximumColours) return false;
                key[slot] = colour;
                value[slot] = std::uint8_t(out.palette.size());
                out.palette.push_back(colour);
            }
            last = colour;
            lastIndex = value[slot];
        }
        out.indices[i] = lastIndex;
    }
    return true;
}

void SixelEncoder::resize(VideoSize raster, Rect picture) {
    if (raster == raster_ && picture == picture_) return;
    raster_ = raster;
    picture_ = picture;
    runs_.clear();
    for (int x = 0; x < picture.width; ++x) {
        const int source = nearestSource(x, raster.width, picture.width);
        if (runs_.empty() || runs_.back().source != source) runs_.push_back({source, picture.x + x, 0});
        runs_.back().width++;
    }
    rowSource_.resize(std::size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        rowSource_[std::size_t(y)] = nearestSource(y, raster.height, picture.height);
    entries_.resize(maximumColours);
}

void SixelEncoder::encode(const IndexedImage& raster, Rect picture, std::string& out) {
    if (raster.width <= 0 || raster.height <= 0 || picture.width <= 0 || picture.height <= 0) return;
    resize({raster.width, raster.height}, picture);
    const int imageHeight = picture.y + picture.height;
    // P2 = 1: dots no register sets keep what is there; raster attributes: square dots, the image's size.
    out += "\x1bP0;1;0q\"1;1;";
    appendNumber(out, picture.x + picture.width);
    out += ';';
    appendNumber(out, imageHeight);
    for (std::size_t i = 0; i < raster.palette.size(); ++i) {
        const std::uint32_t c = raster.palette[i];
        out += '#';
        appendNumber(out, int(i));
        out += ";2;";
        appendNumber(out, percentOf(c >> 16 & 0xFF));
        out += ';';
        appendNumber(out, percentOf(c >> 8 & 0xFF));
        out += ';';
        appendNumber(out, percentOf(c & 0xFF));
    }

    for (int top = 0; top < imageHeight; top += 6) {
        if (top > 0) out += '-';
        // The band's rows of the picture grouped by the raster row they show: a run of image rows from
        // one raster row shares its colours, so a column is looked at once per group, not once per row.
        struct Group {
            const std::uint8_t* row;
            std::uint8_t bits;
        };
        std::array<Group, 6> groups;
        int groupCount = 0;
        for (int k = 0; k < 6; ++k) {
            const int y = top + k - picture.y;
            if (y < 0 || y >= picture.height) continue;
            const std::uint8_t* row =
                raster.indices.data() + std::size_t(rowSource_[std::size_t(y)]) * std::size_t(raster.width);
            if (groupCount > 0 && groups[std::size_t(groupCount - 1)].row == row)
                groups[std::size_t(groupCount - 1)].bits |= std::uint8_t(1 << k);
            else
                groups[std::size_t(groupCount++)] = {row, std::uint8_t(1 << k)};
        }
        if (groupCount == 0) continue; // a band of the margin above

        bandColours_.clear();
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            const int source = runs_[r].source;
            std::array<std::uint8_t, 6> colour;
            std::array<std::uint8_t, 6> bits;
            int distinct = 0;
            for (int g = 0; g < groupCount; ++g) {
                const std::uint8_t c = groups[std::size_t(g)].row[source];
                int d = 0;
                while (d < distinct && colour[std::size_t(d)] != c) ++d;
                if (d == distinct) {
                    colour[std::size_t(d)] = c;
                    bits[std::size_t(d)] = 0;
                    ++distinct;
                }
                bits[std::size_t(d)] |= groups[std::size_t(g)].bits;
            }
            for (int d = 0; d < distinct; ++d) {
                std::vector<Entry>& list = entries_[colour[std::size_t(d)]];
                if (list.empty()) bandColours_.push_back(colour[std::size_t(d)]);
                list.push_back({int(r), bits[std::size_t(d)]});
            }
        }

        for (std::size_t i = 0; i < bandColours_.size(); ++i) {
            if (i > 0) out += '$';
            const std::uint8_t c = bandColours_[i];
            out += '#';
            appendNumber(out, c);
            int column = 0; // the first of the image's columns not yet written
            char pending = 0;
            int count = 0;
            std::vector<Entry>& list = entries_[c];
            for (const Entry& e : list) {
                const ColumnRun& run = runs_[std::size_t(e.run)];
                if (run.start > column) { // columns this register leaves alone: blank sixels
                    const int gap = run.start - column;
                    if (pending == '?') {
                        count += gap;
                    } else {
                        appendRun(out, pending, count);
                        pending = '?';
                        count = gap;
                    }
                }
                const char sixel = char('?' + e.bits);
                if (sixel == pending) {
                    count += run.width;
                } else {
                    appendRun(out, pending, count);
                    pending = sixel;
                    count = run.width;
                }
                column = run.start + run.width;
            }
            appendRun(out, pending, count);
            list.clear();
        }
    }
    out += "\x1b\\";
}

} // namespace host::tty
