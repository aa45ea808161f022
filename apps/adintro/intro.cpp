// The intro's main sequence, step by step in the order the program takes them.
#include "intro.h"

#include <algorithm>

#include "ad_lines.h"
#include "bios/bios.h"
#include "end_screen.h"
#include "font_image.h"
#include "music/timer_hook.h"
#include "music/tune.h"
#include "pc/pc.h"
#include "rotozoom.h"
#include "runtime/runtime.h"
#include "screen/palette.h"
#include "screen/text_screen.h"
#include "screen/uncrunch.h"
#include "text_stamp.h"
#include "texture.h"
#include "tune.h"

namespace adintro {

std::uint16_t lineIndex = 0;
std::uint16_t zoom = 0;
std::uint16_t zoomStep = 0;
Texture* texture = nullptr;

namespace {

constexpr std::uint16_t inputStatusPort = 0x3DA;
constexpr std::uint8_t displayDisabled = 0x01;
constexpr std::uint8_t verticalRetrace = 0x08;
constexpr std::uint16_t crtcIndexPort = 0x3D4;
constexpr std::uint16_t crtcDataPort = 0x3D5;

constexpr std::uint16_t zoomTurn = 250; // beyond it the zoom turns back
constexpr std::uint16_t gridSpacing = 10;
constexpr int gridLines = 26;              // at 0, 10, ..., 250 in both directions
constexpr std::uint8_t gridColours = 0xC0; // the first of 16 dim grid colours

// The value written to CRT controller index 19h at the top of every frame. Nothing sets it: it stays 0.
// A standard VGA has no register there, so the write shows nothing; it is kept because the intro always
// made it, and it costs its two port accesses as it did.
std::uint8_t crtcSpareValue = 0;
constexpr std::uint8_t crtcSpareIndex = 0x19;

void setBiosVideoMode(std::uint8_t mode) {
    bios::Regs r;
    r.setAh(bios::video::setMode);
    r.setAl(mode);
    bios::int10(r);
}

// The font image's palette into the DAC as it stands (6-bit values), index set afresh for every entry.
void loadFontPalette() {
    const std::uint8_t* palette = fontImage + fontPaletteOffset;
    for (int i = 0; i < 256; ++i)
        screen::writeDac(std::uint8_t(i), palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
}

} // namespace

void waitRetraceActive() {
    while (!(pc::inPort(inputStatusPort) & verticalRetrace)) {
    }
    while (!(pc::inPort(inputStatusPort) & (displayDisabled | verticalRetrace))) {
    }
}

void drawGrid() {
    Texture& t = *texture;
    for (int r = 0; r < 256; ++r)
        for (int i = 0; i < gridLines; ++i)
            t[r * 256 + gridSpacing * i] = std::uint8_t(gridColours + (i + r) % 16);
    for (int j = 0; j < gridLines; ++j)
        for (int c = 0; c < 256; ++c) t[gridSpacing * j * 256 + c] = std::uint8_t(gridColours + (c + j) % 16);
}

void startUp() {
    screen::initTextScreen(); // the console runtime has started before the program's own code
    screen::hideCursor();
    screen::savePalette();
    screen::fadeOut();
    music::installPlayer();
    music::startTune(introTune); // what it answers is not looked at
    screen::clearTextScreen();
    texture = reinterpret_cast<Texture*>(pc::farPtr(runtime::getMem(textureSize)));
    setBiosVideoMode(bios::mode::graphics320x200x256);
    loadFontPalette();
    std::fill(std::begin(*texture), std::end(*texture), std::uint8_t(0));
    buildAngleTables();
    zoomStep = 10;
    lineIndex = 1;
    zoom = 0; // as the program starts with it
    drawGrid();
}

void runFrame() {
    pc::outPort(crtcIndexPort, crtcSpareIndex);
    pc::outPort(crtcDataPort, crtcSpareValue);
    const runtime::ShortString& line = adLines[lineIndex - 1];
    stampText(*texture, textColumn, textRow, line, StampMode::draw);
    waitRetraceActive();
    renderRotozoom(centreU, centreV, zoom, renderAngle);
    stampText(*texture, textColumn, textRow, line, StampMode::erase);
}

void advanceZoom() {
    zoom = std::uint16_t(zoom + zoomStep);
    if (zoom > zoomTurn) zoomStep = std::uint16_t(-zoomStep);
    if (zoom < 1) zoomStep = std::uint16_t(-zoomStep);
    if (zoom == 0) {
        ++lineIndex;
        if (lineIndex > adLineCount) lineIndex = 1;
    }
}

void runAdvertisements() {
    do {
        runFrame();
        advanceZoom();
    } while (!runtime::keyPressed()); // only looked at: the key stays for whatever runs next
}

void showEndPicture() {
    setBiosVideoMode(bios::mode::text80x25Colour);
    screen::hideCursor(); // the mode change showed it again
    screen::blackPalette();
    uncrunchScreen(crunchedScreen(endScreen), {0, pc::colourTextSegment});
    screen::fadeIn();
    screen::showCursor();
}

void adintroProgram() {
    startUp();
    runAdvertisements();
    showEndPicture();
    // Nothing here stops the music: the exit chain does, at the program's end.
    runtime::halt(0);
}

} // namespace adintro
