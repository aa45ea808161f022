// The status line's text. Times are whole seconds, cut rather than rounded, so that the time played
// reaches the length of a pass only as the pass ends.
#include "status_line.h"

#include <cstdio>

namespace radplay {

std::string playingTime(pc::Ticks length) {
    const long long seconds = length * pc::crystalDenominator / pc::crystalNumerator;
    char text[32];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    return text;
}

std::string statusLine(const Position& at, int orderLength, pc::Ticks elapsed, pc::Ticks passLength,
                       bool paused) {
    char text[96];
    std::snprintf(text, sizeof text, "order %d/%d  pattern %d  line %d  ", at.orderPosition + 1, orderLength,
                  at.pattern, at.line);
    return text + playingTime(elapsed) + " / " + playingTime(passLength) + (paused ? "  paused" : "");
}

} // namespace radplay
