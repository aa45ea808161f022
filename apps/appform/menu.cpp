// The main menu's screen, its highlighted item and the keys that move it or choose a form.
#include "menu.h"

#include "forms.h"
#include "runtime/runtime.h"
#include "screen/palette.h"
#include "screen/text_mode.h"
#include "screen/text_screen.h"
#include "screen/uncrunch.h"
#include "screens/screens.h"

namespace appform {

// Set when the menu is left on Exit; appformProgram tests it after each runMenu to end its loop.
bool exitRequested = false;
std::int16_t menuSelection = 0;
std::uint8_t menuAction = actionSelect;

namespace {

bool extendedKey = false;
char lastKey = 0;

// Items count from 1, so entry 0 is a placeholder. Each text is padded to eight characters, which
// keeps the highlight bar the same width on every item.
constexpr const char* menuItems[5] = {nullptr, "Coder   ", "Musician", "Distro  ", "Exit    "};
constexpr std::uint8_t menuColumn = 35, menuFirstRow = 30;
constexpr char enterKey = 13, escapeKey = 27;
constexpr std::uint8_t upScanCode = 72, downScanCode = 80;

// Item 1 is on row 30 and item 4 on row 33, hence the minus 1.
std::uint8_t itemRow(int item) {
    return std::uint8_t(menuFirstRow - 1 + item);
}

} // namespace

void setColours(std::uint8_t background, std::uint8_t foreground) {
    runtime::textBackground(background);
    runtime::textColour(foreground);
}

void readMenuKey() {
    extendedKey = false;
    lastKey = runtime::readKey();
    // An extended key arrives as a zero followed by its scan code. The flag keeps the two kinds
    // apart: Up's code 72 is also the letter H, and Down's 80 the letter P.
    if (lastKey == 0) {
        extendedKey = true;
        lastKey = runtime::readKey();
    }
    if (extendedKey) {
        if (lastKey == upScanCode)
            menuAction = actionUp;
        else if (lastKey == downScanCode)
            menuAction = actionDown;
    } else {
        if (lastKey == enterKey)
            menuAction = actionSelect;
        else if (lastKey == escapeKey)
            menuAction = actionEscape;
    }
}

void runMenu() {
    // The 8x8 font gives the 50 rows that the menu picture and items on rows 30 to 33 need.
    screen::setTextMode(screen::colourText80 + screen::font8x8);
    screen::hideCursor();
    screen::blackPalette();
    uncrunchScreen(menuScreen, {0, pc::colourTextSegment}, sizeof menuScreen);
    screen::fadeIn();

    // Item 1 is drawn in the highlight colours, yellow on grey; the later ones switch to black on
    // grey.
    setColours(7, 14);
    for (int item = 1; item <= 4; ++item) {
        screen::setCursorPos(menuColumn, itemRow(item));
        if (item > 1) setColours(7, 0);
        runtime::write(menuItems[item]);
    }
    // The loop expects the cursor at the start of the highlighted item, since it repaints that
    // item without positioning first. Line-end positioning in the loop restores this for the next
    // pass.
    screen::setCursorPos(menuColumn, itemRow(1));
    menuSelection = 1;

    do {
        readMenuKey();
        setColours(7, 0);
        runtime::write(menuItems[menuSelection]);
        // The selection wraps: Up from 1 goes to 4, and Down from 4 goes to 1.
        if (menuAction == actionUp) menuSelection = menuSelection == 1 ? 4 : std::int16_t(menuSelection - 1);
        if (menuAction == actionDown)
            menuSelection = menuSelection == 4 ? 1 : std::int16_t(menuSelection + 1);
        setColours(7, 14);
        screen::setCursorPos(menuColumn, itemRow(menuSelection));
        runtime::write(menuItems[menuSelection]);
        screen::setCursorPos(menuColumn, itemRow(menuSelection));
    } while (menuAction != actionSelect && menuAction != actionEscape);

    setColours(0, 7);
    // Only the selection decides here, so Esc opens the highlighted item just as Enter does.
    switch (menuSelection) {
    case 1: coderForm(); break;
    case 2: musicianForm(); break;
    case 3: bbsForm(); break;
    default: exitRequested = true; break;
    }
}

} // namespace appform
