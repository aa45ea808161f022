// The zoom renderer and its angle tables. The pixel loop is the intro's hot loop: two 16-bit additions
// and one byte load per pixel, whose texture address is simply the high byte of v followed by the high
// byte of u, so wrap-around costs nothing; the multiplications happen once a frame.
#include "rotozoom.h"

#include <cmath>

#include "pc/pc.h"
#include "texture.h"

namespace adintro {

std::array<std::int16_t, 256> pixelSin, pixelCos, rowSin, rowCos;

namespace {

// The constants the tables were made with. No entry lies near a rounding tie, so they come out as
// with pi itself.
constexpr double p = 3.14159265;
constexpr double h = 1.570796325; // p / 2: a row runs a quarter turn from a pixel step

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int pixelsPerGroup = 5;
constexpr int groupsPerRow = screenWidth / pixelsPerGroup; // 64

std::int16_t scaled(double value) {
    return std::int16_t(std::round(value * 256)); // std::round takes halves away from zero
}

} // namespace

void buildAngleTables() {
    for (int i = 0; i < 256; ++i) {
        const double t = i * p / 128;
        pixelSin[i] = scaled(std::sin(t));
        pixelCos[i] = scaled(std::cos(t));
        rowSin[i] = scaled(std::sin(t + h));
        rowCos[i] = scaled(std::cos(t + h));
    }
}

std::uint16_t scaledStep(std::uint16_t zoom, std::int16_t tableEntry) {
    return std::uint16_t(std::int32_t(zoom) * tableEntry / 256); // C++ division truncates toward zero
}

void renderRotozoom(std::uint16_t centreU, std::uint16_t centreV, std::uint16_t zoom, std::uint16_t angle) {
    const std::uint8_t a = std::uint8_t(angle);
    const std::uint16_t du = scaledStep(zoom, pixelCos[a]);
    const std::uint16_t dv = scaledStep(zoom, pixelSin[a]);
    const std::uint16_t ru = scaledStep(zoom, rowCos[a]);
    const std::uint16_t rv = scaledStep(zoom, rowSin[a]);

    // The top-left pixel's row start: 160 pixel steps left of and 100 row steps above the centre, so that
    // pixel (159, 100), one step on from its row start, shows the centre.
    std::uint16_t rowU = std::uint16_t(centreU - 160 * du - 100 * ru);
    std::uint16_t rowV = std::uint16_t(centreV - 160 * dv - 100 * rv);
    const std::uint8_t* texels = *texture;

    for (int y = 0; y < screenHeight; ++y) {
        std::uint16_t u = rowU, v = rowV;
        pc::writeVideoGroups<pixelsPerGroup, groupsPerRow>(pc::graphicsSegment,
                                                           std::uint16_t(y * screenWidth), [&] {
                                                               u = std::uint16_t(u + du);
                                                               v = std::uint16_t(v + dv);
                                                               return texels[(v & 0xFF00) | (u >> 8)];
                                                           });
        rowU = std::uint16_t(rowU + ru);
        rowV = std::uint16_t(rowV + rv);
    }
}

} // namespace adintro
