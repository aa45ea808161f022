#include "program.h"

#include "menu.h"
#include "runtime/runtime.h"
#include "screen/palette.h"
#include "screen/text_mode.h"
#include "screen/text_screen.h"

namespace appform {

namespace {

constexpr const char* creditLine = "VyO appform - the application form of the Veylan Order";

} // namespace

void appformProgram() {
    screen::initTextScreen();

    do {
        screen::savePalette();
        screen::fadeOut();
        runMenu();
    } while (!exitRequested);

    screen::fadeOut();
    screen::setVideoMode(screen::colourText80);
    screen::hideCursor();
    screen::blackPalette();
    screen::showCursor();
    runtime::writeln(creditLine);
    screen::fadeIn();
    runtime::halt(0);
}

} // namespace appform
