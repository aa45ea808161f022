// radplay's status line: where playback stands, counted as a person counts (the first order position
// is 1), and the time played against one pass of the order list, in whole seconds.
#include <gtest/gtest.h>

#include "status_line.h"

namespace {

pc::Ticks seconds(double s) {
    return pc::ticksFromSeconds(s);
}

TEST(RadplayStatusLine, PositionAndTimes) {
    struct Case {
        radplay::Position at;
        int orderLength;
        double elapsed, pass;
        bool paused;
        const char* line;
    } cases[] = {
        {{2, 2, 17, 0}, 8, 12.4, 54.9, false, "order 3/8  pattern 2  line 17  0:12 / 0:54"},
        {{0, 0, 0, 0}, 1, 0, 0.5, false, "order 1/1  pattern 0  line 0  0:00 / 0:00"},
        {{127, 31, 63, 2},
         128,
         59.999,
         600,
         true,
         "order 128/128  pattern 31  line 63  0:59 / 10:00  paused"},
        // From an hour on, the hours too: one pass of a slow module lasts 31:59:47.
        {{5, 1, 3, 0}, 128, 3600.5, 115187.6, false, "order 6/128  pattern 1  line 3  1:00:00 / 31:59:47"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(radplay::statusLine(c.at, c.orderLength, seconds(c.elapsed), seconds(c.pass), c.paused),
                  c.line);
}

} // namespace
