// The window's picture scaled sharp in our own code: whole-number blow-up and bilinear step in one
// separable pass of precomputed taps, integer arithmetic throughout.
#include "host/window/picture_scaler.h"

#include <algorithm>
#include <cstring>

#include "host/core/sharp_scale.h"

namespace host::window {

namespace {

constexpr std::uint32_t weightOne = 256;

// `weight` (of 256) of the way from `a` to `b`, each of the three 8-bit components rounded to nearest:
// red and blue side by side in one word (their products stay in 16 bits each), green on its own.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = weightOne - weight;
    const std::uint32_t redBlue = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight + 0x800080) >> 8;
    const std::uint32_t green = ((a & 0x00FF00) * keep + (b & 0x00FF00) * weight + 0x008000) >> 8;
    return (redBlue & 0xFF00FF) | (green & 0x00FF00);
}

// One row `weight` of the way from row `a` to row `b`, a byte at a time: the same rounding as blend,
// in a loop that the compiler turns into vector instructions.
void blendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out,
              int width) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(a);
    const auto* to = reinterpret_cast<const std::uint8_t*>(b);
    auto* into = reinterpret_cast<std::uint8_t*>(out);
    const std::uint16_t keep = std::uint16_t(weightOne - weight), take = std::uint16_t(weight);
    for (std::size_t i = 0, n = std::size_t(width) * 4; i < n; ++i)
        into[i] = std::uint8_t(std::uint16_t(from[i] * keep + to[i] * take + 128) >> 8);
}

} // namespace

std::vector<PictureScaler::Tap> PictureScaler::taps(int rasterLength, int factor, int areaLength) {
    // The centre of the area's pixel i lies at (i + 1/2) * blown / area in the blown-up raster, that is
    // (i + 1/2) * blown / area - 1/2 dots from the centre of its first dot; counted here in steps of
    // 1 / (2 * area) of a dot, so that all of it stays in whole numbers.
    const long long blown = (long long)rasterLength * factor, halves = 2LL * areaLength;
    std::vector<Tap> samples(static_cast<std::size_t>(areaLength));
    for (int i = 0; i < areaLength; ++i) {
        const long long position = (2LL * i + 1) * blown - areaLength;
        long long lower = 0, weight = 0;
        if (position > 0) { // before the first dot's centre the edge clamps
            lower = position / halves;
            weight = ((position % halves) * weightOne + areaLength) / halves;
        }
        const int first = int(lower / factor), second = int(std::min(lower + 1, blown - 1) / factor);
        // A sample that takes one pixel alone names it twice, so that the rows a tap reaches are the
        // rows it reads.
        Tap& tap = samples[std::size_t(i)];
        if (weight == weightOne)
            tap = {second, second, 0};
        else if (weight == 0 || first == second)
            tap = {first, first, 0};
        else
            tap = {first, second, std::uint32_t(weight)};
    }
    return samples;
}

void PictureScaler::resize(VideoSize raster, VideoSize area) {
    if (raster == raster_ && area == area_) return;
    raster_ = raster;
    area_ = area;
    columns_.clear();
    rows_.clear();
    if (raster.width <= 0 || raster.height <= 0 || area.width <= 0 || area.height <= 0) return;
    const VideoSize factor = wholeScaleFactors(raster, area);
    columns_ = taps(raster.width, factor.width, area.width);
    rows_ = taps(raster.height, factor.height, area.height);
    across_.resize(std::size_t(raster.height) * std::size_t(area.width));
}

RowSpan PictureScaler::areaRows(RowSpan rasterRows) const {
    if (rasterRows.empty()) return {};
    // Both raster rows of the taps grow down the area, so the rows that reach the span are one run.
    const auto first = std::partition_point(rows_.begin(), rows_.end(),
                                            [&](const Tap& tap) { return tap.second < rasterRows.first; });
    const auto end =
        std::partition_point(first, rows_.end(), [&](const Tap& tap) { return tap.first < rasterRows.end; });
    return {int(first - rows_.begin()), int(end - rows_.begin())};
}

void PictureScaler::scale(const std::uint32_t* raster, RowSpan rows, std::uint32_t* out,
                          std::ptrdiff_t pitch) {
    if (rows.empty()) return;
    const std::size_t width = std::size_t(area_.width);
    const int rasterFirst = rows_[std::size_t(rows.first)].first;
    const int rasterLast = rows_[std::size_t(rows.end - 1)].second;
    for (int y = rasterFirst; y <= rasterLast; ++y) {
        const std::uint32_t* in = raster + std::size_t(y) * std::size_t(raster_.width);
        std::uint32_t* across = across_.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const Tap& tap = columns_[x];
            across[x] = blend(in[tap.first], in[tap.second], tap.weight);
        }
    }
    for (int r = rows.first; r < rows.end; ++r) {
        const Tap& tap = rows_[std::size_t(r)];
        const std::uint32_t* upper = across_.data() + std::size_t(tap.first) * width;
        std::uint32_t* row = out + std::ptrdiff_t(r) * pitch;
        if (tap.weight == 0)
            std::memcpy(row, upper, width * sizeof(std::uint32_t));
        else
            blendRow(upper, across_.data() + std::size_t(tap.second) * width, tap.weight, row, int(width));
    }
}

} // namespace host::window
