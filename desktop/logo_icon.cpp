// logo_icon SIZE OUT.png: the desktop icon of the release, the group's letters "VyO" in the colours of
// the logo at the top of the form program's menu screen, on a see-through background. The logo itself
// is a wide picture that turns to mush below 32 pixels, so the icon draws the letters afresh on a 16 x
// 16 grid, two grid squares thick, each casting the logo's grey shadow one square right and down; a
// bigger icon shows each square as a block of pixels (nearest neighbour, so edges stay sharp at every
// size). The colours are read from the menu as the VGA shows it, on a freshly powered-on PC in the
// menu's own 80 x 50 mode, so the icon keeps the program's palette.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "bios/power_on.h"
#include "host/png/png.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"
#include "screen/text_mode.h"
#include "screens/screens.h"

namespace {

// The letters on the icon's grid: V, y and O stand for the logo's three letters, '.' for nothing.
constexpr int gridSize = 16;
constexpr std::array<std::string_view, gridSize> letterGrid{
    "VV...VV.....OOO.", //
    "VV...VV....OOOOO", //
    "VV...VV....OO.OO", //
    ".VV.VV.....OO.OO", //
    ".VV.VVyy.yyOO.OO", //
    ".VV.VVyy.yyOO.OO", //
    "..VVV.yy.yyOO.OO", //
    "..VVV.yy.yyOO.OO", //
    "..VVV.yy.yyOO.OO", //
    "...V...yyyyOOOOO", //
    "...V.....yy.OOO.", //
    ".........yy.....", //
    ".........yy.....", //
    "......yyyy......", //
    "......yyy.......", //
    "................", //
};
constexpr std::string_view letters = "VyO";

// The logo's cells on the menu: the three letters stand on rows 1-21, columns 1-78 (menu.screen), a
// third of the columns each.
constexpr int logoTop = 1, logoRows = 21, logoLeft = 1, logoColumns = 78;
constexpr int cellWidth = 9, cellHeight = 8; // 80 x 50 text: 8 x 8 shapes in 9-dot cells, 720 x 400
constexpr int screenWidth = 720, screenHeight = 400;

constexpr std::uint32_t opaque = 0xFF000000, clear = 0;

bool isGrey(std::uint32_t rgb) {
    return (rgb >> 16 & 0xFF) == (rgb >> 8 & 0xFF) && (rgb >> 8 & 0xFF) == (rgb & 0xFF);
}

// The colour that covers most of the logo's pixels from column `from` up to `to` among those `wanted`.
template <typename Wanted>
std::uint32_t mostCommonColour(const pc::Frame& screen, int from, int to, Wanted wanted) {
    std::map<std::uint32_t, int> count;
    for (int y = logoTop * cellHeight; y < (logoTop + logoRows) * cellHeight; ++y)
        for (int x = from * cellWidth; x < to * cellWidth; ++x) {
            const std::uint32_t rgb = screen.pixels[std::size_t(y) * screen.width + x] & 0xFFFFFF;
            if (wanted(rgb)) ++count[rgb];
        }
    std::uint32_t best = 0;
    int bestCount = 0;
    for (const auto& [rgb, n] : count)
        if (n > bestCount) best = rgb, bestCount = n;
    return best;
}

struct Colours {
    std::array<std::uint32_t, letters.size()> letter{}; // the fill of V, y and O
    std::uint32_t shadow = 0;
};

// Each letter's fill is the commonest colour in its third of the logo that is not a grey (the logo's
// black, shadow, shading and snow are greys); the shadow is the commonest grey other than black and white.
Colours logoColours(const pc::Frame& screen) {
    Colours colours;
    const int third = logoColumns / int(letters.size());
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const int from = logoLeft + int(i) * third;
        colours.letter[i] =
            mostCommonColour(screen, from, from + third, [](std::uint32_t c) { return !isGrey(c); });
    }
    colours.shadow = mostCommonColour(screen, logoLeft, logoLeft + logoColumns,
                                      [](std::uint32_t c) { return isGrey(c) && c != 0 && c != 0xFFFFFF; });
    return colours;
}

// The colour of one grid square, with its opacity in the top byte: a letter's fill, the shadow of a
// letter up and to the left, or nothing.
std::uint32_t squareColour(const Colours& colours, int column, int row) {
    auto letterAt = [](int c, int r) {
        return c < 0 || r < 0 ? std::string_view::npos
                              : letters.find(letterGrid[std::size_t(r)][std::size_t(c)]);
    };
    if (std::size_t letter = letterAt(column, row); letter != std::string_view::npos)
        return opaque | colours.letter[letter];
    if (letterAt(column - 1, row - 1) != std::string_view::npos) return opaque | colours.shadow;
    return clear;
}

// Each icon pixel takes the colour of the grid square under its centre.
pc::Frame drawIcon(const Colours& colours, int size) {
    pc::Frame icon{size, size, std::vector<std::uint32_t>(std::size_t(size) * size, clear)};
    auto square = [size](int pixel) { return (2 * pixel + 1) * gridSize / (2 * size); };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            icon.pixels[std::size_t(y) * size + x] = squareColour(colours, square(x), square(y));
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end || size < gridSize || size > 1024) {
        std::fprintf(stderr, "usage: logo_icon SIZE OUT.png (SIZE %d to 1024)\n", gridSize);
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
    if (host::Status written = host::writePngWithAlpha(argv[2], drawIcon(logoColours(screen), int(size)));
        !written) {
        std::fprintf(stderr, "logo_icon: %s\n", written.reason().c_str());
        return 1;
    }
    return 0;
}
