// The main menu: Coder, Musician, Distro, Exit, chosen with the arrow keys and Enter (or Esc).
#pragma once

#include <cstdint>

namespace appform {

extern bool exitRequested;
extern std::int16_t menuSelection; // 1-4
extern std::uint8_t menuAction;    // the last recognised menu key

inline constexpr std::uint8_t actionSelect = 0, actionUp = 1, actionDown = 2, actionEscape = 3;

void runMenu();
void readMenuKey();
void setColours(std::uint8_t background, std::uint8_t foreground);

} // namespace appform
