// logo_icon SIZE OUT.png: the desktop icon of the release, the group's VyO logo from the top of the form
// program's menu screen, drawn as the VGA shows it and scaled into a SIZE x SIZE square on the screen's
// black. The menu is put on a freshly powered-on PC in its own 80 x 50 mode, so the icon is made from
// the same bytes, font and palette as the program's screen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bios/power_on.h"
#include "host/png/png.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"
#include "screen/text_mode.h"
#include "screens/screens.h"

namespace {

// The logo's cells on the menu: the three letters stand on rows 1-21, columns 1-78 (menu.screen).
constexpr int logoTop = 1, logoRows = 21, logoLeft = 1, logoColumns = 78;
constexpr int cellWidth = 9, cellHeight = 8; // 80 x 50 text: 8 x 8 shapes in 9-dot cells, 720 x 400
constexpr int screenWidth = 720, screenHeight = 400;
// The monitor shows the 720 x 400 picture at 4:3, so one pixel is this many times taller than wide.
constexpr double pixelAspect = (3.0 / screenHeight) / (4.0 / screenWidth);
constexpr double margin = 1.0 / 16; // of the icon's side, left free on each side

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb rgbOf(std::uint32_t pixel) {
    return {double((pixel >> 16) & 0xFF), double((pixel >> 8) & 0xFF), double(pixel & 0xFF)};
}

std::uint32_t pixelOf(const Rgb& c) {
    auto channel = [](double v) { return std::uint32_t(std::clamp(v + 0.5, 0.0, 255.0)); };
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// How much of source pixel i (covering [i, i + 1)) lies inside [from, to).
double coverage(int i, double from, double to) {
    return std::max(0.0, std::min(to, i + 1.0) - std::max(from, double(i)));
}

// The logo's pixels averaged over each icon pixel's area (a box filter), centred on black.
pc::Frame drawIcon(const pc::Frame& screen, int size) {
    const int left = logoLeft * cellWidth, top = logoTop * cellHeight;
    const int width = logoColumns * cellWidth, height = logoRows * cellHeight;
    const double shownHeight = height * pixelAspect;
    const double scale = size * (1 - 2 * margin) / std::max<double>(width, shownHeight); // icon px per px
    const double x0 = (size - width * scale) / 2, y0 = (size - shownHeight * scale) / 2;
    const double sourcePerIconX = 1 / scale, sourcePerIconY = 1 / (scale * pixelAspect);

    pc::Frame icon{size, size, std::vector<std::uint32_t>(std::size_t(size) * size, 0)};
    for (int y = 0; y < size; ++y) {
        const double fromY = (y - y0) * sourcePerIconY, toY = fromY + sourcePerIconY;
        for (int x = 0; x < size; ++x) {
            const double fromX = (x - x0) * sourcePerIconX, toX = fromX + sourcePerIconX;
            Rgb sum;
            for (int sy = std::max(0, int(fromY)); sy < std::min(height, int(toY) + 1); ++sy) {
                const double wy = coverage(sy, fromY, toY);
                for (int sx = std::max(0, int(fromX)); sx < std::min(width, int(toX) + 1); ++sx) {
                    const double w = wy * coverage(sx, fromX, toX);
                    const Rgb c = rgbOf(screen.pixels[std::size_t(top + sy) * screen.width + left + sx]);
                    sum.r += w * c.r, sum.g += w * c.g, sum.b += w * c.b;
                }
            }
            const double area = sourcePerIconX * sourcePerIconY; // black outside the logo
            icon.pixels[std::size_t(y) * size + x] = pixelOf({sum.r / area, sum.g / area, sum.b / area});
        }
    }
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end || size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: logo_icon SIZE OUT.png (SIZE 16 to 1024)\n");
        return 2;
    }
    bios::powerOn();
    screen::setTextMode(screen::colourText80 + screen::font8x8);
    uncrunchScreen(appform::menuScreen, {0, pc::colourTextSegment}, sizeof appform::menuScreen);
    pc::Frame screen;
    pc::renderFrame(pc::vga(), pc::memoryBase(), pc::vga().frameNumber(pc::now()), screen);
    if (screen.width != screenWidth || screen.height != screenHeight) {
        std::fprintf(stderr, "logo_icon: the menu's mode shows %d x %d, not %d x %d\n", screen.width,
                     screen.height, screenWidth, screenHeight);
        return 1;
    }
    if (host::Status written = host::writePng(argv[2], drawIcon(screen, int(size))); !written) {
        std::fprintf(stderr, "logo_icon: %s\n", written.reason().c_str());
        return 1;
    }
    return 0;
}
