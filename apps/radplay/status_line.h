// radplay's status line: where playback stands in the order list, and how long it has played against
// how long one pass of the order list lasts.
#pragma once

#include <string>

#include "pc/pc.h"
#include "playback.h"

namespace radplay {

// "order 3/8  pattern 2  line 17  0:12 / 0:54": the order position counted from 1, of the list's
// length; then "  paused" while the tune is paused.
std::string statusLine(const Position& at, int orderLength, pc::Ticks elapsed, pc::Ticks passLength,
                       bool paused);

// A length of time in whole seconds, as a player's display shows it: m:ss, or h:mm:ss from an hour on.
std::string playingTime(pc::Ticks length);

} // namespace radplay
