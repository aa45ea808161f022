// The window's own scaler: the sharp scale against a plain bilinear sampling of the explicitly blown-up
// raster, whole factors that reproduce the nearest blow-up exactly, and the rows that a change of some
// raster rows reaches; and which rows of a picture changed.
#include "host/window/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "host/core/sharp_scale.h"
#include "host/window/changed_rows.h"

namespace {

using host::VideoSize;
using host::window::PictureScaler;
using host::window::RowSpan;
using Pixels = std::vector<std::uint32_t>;

Pixels randomPicture(VideoSize size, unsigned seed) {
    std::mt19937 random(seed);
    Pixels pixels(std::size_t(size.width) * std::size_t(size.height));
    for (std::uint32_t& p : pixels) p = random() & 0xFFFFFF;
    return pixels;
}

Pixels scaled(const Pixels& raster, VideoSize rasterSize, VideoSize area) {
    PictureScaler scaler;
    scaler.resize(rasterSize, area);
    Pixels out(std::size_t(area.width) * std::size_t(area.height));
    scaler.scale(raster.data(), {0, area.height}, out.data(), area.width);
    return out;
}

// The blow-up done as it reads: every dot of the raster a factor.width x factor.height block.
Pixels blownUp(const Pixels& raster, VideoSize rasterSize, VideoSize factor) {
    const int width = rasterSize.width * factor.width, height = rasterSize.height * factor.height;
    Pixels out(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                raster[std::size_t(y / factor.height) * std::size_t(rasterSize.width) +
                       std::size_t(x / factor.width)];
    return out;
}

// A GPU's linear filter on the blown-up raster drawn over the area: each pixel's centre mapped into the
// texture, the four dots around it weighted by distance, coordinates clamped to the edge.
Pixels referenceBilinear(const Pixels& raster, VideoSize rasterSize, VideoSize area) {
    const VideoSize factor = host::wholeScaleFactors(rasterSize, area);
    const int width = rasterSize.width * factor.width, height = rasterSize.height * factor.height;
    const Pixels blown = blownUp(raster, rasterSize, factor);
    auto along = [](int i, int blownLength, int areaLength, int& lower, int& upper) {
        const double at = std::clamp((i + 0.5) * blownLength / areaLength - 0.5, 0.0, blownLength - 1.0);
        lower = int(std::floor(at));
        upper = std::min(lower + 1, blownLength - 1);
        return at - lower;
    };
    Pixels out(std::size_t(area.width) * std::size_t(area.height));
    for (int y = 0; y < area.height; ++y) {
        int top, bottom;
        const double down = along(y, height, area.height, top, bottom);
        for (int x = 0; x < area.width; ++x) {
            int left, right;
            const double across = along(x, width, area.width, left, right);
            auto dot = [&](int dx, int dy, int shift) {
                return double(blown[std::size_t(dy) * std::size_t(width) + std::size_t(dx)] >> shift & 0xFF);
            };
            std::uint32_t pixel = 0;
            for (int shift : {0, 8, 16}) {
                const double upper = dot(left, top, shift) * (1 - across) + dot(right, top, shift) * across;
                const double lower =
                    dot(left, bottom, shift) * (1 - across) + dot(right, bottom, shift) * across;
                pixel |= std::uint32_t(std::lround(upper * (1 - down) + lower * down)) << shift;
            }
            out[std::size_t(y) * std::size_t(area.width) + std::size_t(x)] = pixel;
        }
    }
    return out;
}

int largestComponentDifference(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift : {0, 8, 16, 24})
        largest = std::max(largest, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return largest;
}

TEST(PictureScaler, SamplesAsALinearFilterOnTheBlownUpRaster) {
    struct Case {
        VideoSize raster, area;
    };
    const Case cases[] = {
        {{320, 200}, {1067, 800}}, // mode 13h as the window opens: 3 x 4, then smooth across
        {{720, 400}, {1067, 800}}, // text as the window opens: lines doubled, dots smoothed
        {{720, 400}, {667, 500}},  // text in a small window: smaller across than the raster
        {{320, 200}, {1440, 1080}}, {{5, 4}, {13, 11}},
        {{7, 5}, {9, 5}},           {{8, 6}, {5, 4}}, // smaller both ways
        {{3, 2}, {1, 1}},           {{1, 1}, {7, 5}},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const Pixels raster = randomPicture(c.raster, seed++);
        const Pixels ours = scaled(raster, c.raster, c.area),
                     reference = referenceBilinear(raster, c.raster, c.area);
        int largest = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            largest = std::max(largest, largestComponentDifference(ours[i], reference[i]));
        // Weights to 1/256 and each of the two steps rounded to 8 bits, as a GPU's filter keeps them:
        // each step within one of the exact value.
        EXPECT_LE(largest, 2) << c.raster.width << "x" << c.raster.height << " in " << c.area.width << "x"
                              << c.area.height;
    }
}

TEST(PictureScaler, WholeFactorsAreTheNearestBlowUpExactly) {
    struct Case {
        VideoSize raster, area;
    };
    const Case cases[] = {
        {{320, 200}, {1280, 800}}, {{320, 200}, {960, 800}}, {{720, 400}, {1440, 800}},
        {{4, 3}, {12, 12}},        {{5, 4}, {5, 4}},
    };
    unsigned seed = 100;
    for (const Case& c : cases) {
        const Pixels raster = randomPicture(c.raster, seed++);
        const VideoSize factor = host::wholeScaleFactors(c.raster, c.area);
        ASSERT_EQ(c.raster.width * factor.width, c.area.width);
        ASSERT_EQ(c.raster.height * factor.height, c.area.height);
        EXPECT_EQ(scaled(raster, c.raster, c.area), blownUp(raster, c.raster, factor))
            << c.raster.width << "x" << c.raster.height << " in " << c.area.width << "x" << c.area.height;
    }
}

TEST(PictureScaler, WholeFactorDownWithSmoothAcrossRepeatsEachRowExactly) {
    // Mode 13h as the window opens: the 800 lines are the 200 four times over, untouched by smoothing.
    const VideoSize raster{320, 200}, area{1067, 800};
    const Pixels out = scaled(randomPicture(raster, 7), raster, area);
    for (int y = 0; y < area.height; ++y)
        ASSERT_TRUE(std::equal(out.begin() + y * area.width, out.begin() + (y + 1) * area.width,
                               out.begin() + (y / 4 * 4) * area.width))
            << "line " << y;
}

TEST(PictureScaler, ChangedRasterRowsReachExactlyTheAreaRowsThatDiffer) {
    struct Case {
        VideoSize raster, area;
        RowSpan changed;
    };
    const Case cases[] = {
        {{320, 200}, {1067, 800}, {10, 12}},
        {{720, 400}, {1067, 800}, {0, 1}},
        {{720, 400}, {1067, 800}, {399, 400}},
        {{320, 200}, {933, 700}, {50, 51}},
        {{320, 200}, {933, 700}, {0, 200}},
        {{720, 400}, {667, 500}, {123, 130}},
        {{7, 5}, {13, 11}, {2, 3}},
    };
    unsigned seed = 200;
    for (const Case& c : cases) {
        const Pixels before = randomPicture(c.raster, seed++);
        Pixels after = before;
        const Pixels changes = randomPicture(c.raster, seed++);
        const std::size_t from = std::size_t(c.changed.first) * std::size_t(c.raster.width),
                          to = std::size_t(c.changed.end) * std::size_t(c.raster.width);
        std::copy(changes.begin() + std::ptrdiff_t(from), changes.begin() + std::ptrdiff_t(to),
                  after.begin() + std::ptrdiff_t(from));

        PictureScaler scaler;
        scaler.resize(c.raster, c.area);
        const RowSpan reached = scaler.areaRows(c.changed);
        const Pixels oldArea = scaled(before, c.raster, c.area), newArea = scaled(after, c.raster, c.area);
        for (int y = 0; y < c.area.height; ++y) {
            const bool differs =
                !std::equal(oldArea.begin() + y * c.area.width, oldArea.begin() + (y + 1) * c.area.width,
                            newArea.begin() + y * c.area.width);
            ASSERT_EQ(differs, y >= reached.first && y < reached.end)
                << "line " << y << " of " << c.area.width << "x" << c.area.height;
        }

        // Scaling only those rows, into a wider canvas at an offset, brings the old picture up to date
        // and leaves the canvas around the area alone.
        const int pitch = c.area.width + 5, offset = 2 * pitch + 3, sentinel = 0x5A5A5A5A;
        std::vector<std::uint32_t> canvas(std::size_t(offset + pitch * (c.area.height + 2)), sentinel);
        scaler.scale(before.data(), {0, c.area.height}, canvas.data() + offset, pitch);
        scaler.scale(after.data(), reached, canvas.data() + offset, pitch);
        for (int y = 0; y < c.area.height; ++y) {
            const auto row = canvas.begin() + offset + y * pitch;
            ASSERT_TRUE(std::equal(row, row + c.area.width, newArea.begin() + y * c.area.width))
                << "line " << y;
            ASSERT_TRUE(
                std::all_of(row + c.area.width, row + pitch, [](std::uint32_t p) { return p == sentinel; }));
        }
        ASSERT_TRUE(std::all_of(canvas.begin(), canvas.begin() + offset,
                                [](std::uint32_t p) { return p == sentinel; }));
    }
}

TEST(PictureScaler, AreaRowsOfWholeLineFactors) {
    struct Case {
        VideoSize raster, area;
        RowSpan changed, expected;
    };
    const Case cases[] = {
        {{320, 200}, {1067, 800}, {10, 12}, {40, 48}},
        {{720, 400}, {1067, 800}, {10, 12}, {20, 24}},
        {{720, 400}, {1067, 800}, {399, 400}, {798, 800}},
        {{720, 400}, {1067, 800}, {}, {}},
    };
    for (const Case& c : cases) {
        PictureScaler scaler;
        scaler.resize(c.raster, c.area);
        EXPECT_EQ(scaler.areaRows(c.changed), c.expected) << c.changed.first << "-" << c.changed.end;
    }
}

TEST(ChangedRows, FromTheFirstRowThatDiffersToTheLast) {
    pc::Frame shown{4, 10, Pixels(40, 0x123456)};
    auto with = [&](std::initializer_list<int> rows) {
        pc::Frame next = shown;
        for (int row : rows) next.pixels[std::size_t(row) * 4 + 2] ^= 1;
        return next;
    };
    struct Case {
        pc::Frame next;
        RowSpan expected;
    };
    const Case cases[] = {
        {with({}), {}},
        {with({5}), {5, 6}},
        {with({2, 7}), {2, 8}},
        {with({0, 9}), {0, 10}},
        {pc::Frame{4, 9, Pixels(36, 0x123456)}, {0, 9}}, // another size: all of it
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::window::changedRows(shown, c.next), c.expected)
            << c.expected.first << "-" << c.expected.end;
    EXPECT_EQ(host::window::changedRows(pc::Frame{}, shown), (RowSpan{0, 10})); // nothing shown yet
}

} // namespace
