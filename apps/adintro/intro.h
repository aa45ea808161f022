// The intro's main sequence: the start-up, the advertisement loop that shows the eleven lines in turn
// on the zooming texture in mode 13h, and the ending in text mode with the board's picture.
#pragma once

#include <cstdint>

namespace adintro {

// The loop's state.
extern std::uint16_t lineIndex; // 1 to 11: the line being shown
extern std::uint16_t zoom;      // the renderer's scale, 0 to 260
extern std::uint16_t zoomStep;  // +10 or -10 (as 16 bits), added to zoom after each frame

// Where the line stands in the texture and what the renderer centres on.
inline constexpr std::uint16_t textColumn = 70;
inline constexpr std::uint16_t textRow = 116;
inline constexpr std::uint16_t centreU = 32000; // texel column 125.0 in 8.8
inline constexpr std::uint16_t centreV = 32000; // texel row 125.0
inline constexpr std::uint16_t renderAngle = 0;

void adintroProgram();

// The steps of the sequence, in the order the program takes them.
void startUp();           // text screen faded out, texture and tables built, mode 13h with the font palette
void drawGrid();          // the texture's grid lines, 10 texels apart in both directions
void runAdvertisements(); // the frame loop, until a key waits
void runFrame();          // one pass: stamp, wait for the retrace, render, erase
void advanceZoom();       // the zoom's step, its turns, and the next line when it is back at 0
void showEndPicture();    // text mode, the end picture faded in
void waitRetraceActive(); // returns in a vertical retrace, at once when one is under way

} // namespace adintro
