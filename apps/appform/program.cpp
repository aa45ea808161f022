// The form program's main block: the tune started, the menu until Exit, then the credit line.
#include "program.h"

#include "menu.h"
#include "music/tick_rate.h"
#include "music/timer_hook.h"
#include "music/tune.h"
#include "runtime/runtime.h"
#include "screen/palette.h"
#include "screen/text_mode.h"
#include "screen/text_screen.h"
#include "tune.h"

namespace appform {

namespace {

constexpr const char* creditLine = "VyO appform - the application form of the Veylan Order";

} // namespace

void appformProgram() {
    screen::initTextScreen();
    music::installPlayer();
    music::startTune(appformTune); // the form goes on whatever the result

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
    music::stopTune();
    runtime::halt(0); // the player's exit hook then puts the timer back
}

} // namespace appform
