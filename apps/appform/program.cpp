#include "program.h"

#include "menu.h"
#include "platform/runtime.h"
#include "screen/palette.h"
#include "screen/text_screen.h"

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
    screen::setVideoMode(3);
    screen::hideCursor();
    screen::blackPalette();
    screen::showCursor();
    rt::writeln(creditLine);
    screen::fadeIn();
    rt::halt(0);
}
