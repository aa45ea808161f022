// The host's messages on stderr: each headed by the program's name, and held while the terminal
// shows the PC's screen until it is given back.
#include "host/core/messages.h"

#include <gtest/gtest.h>

namespace {

TEST(HostMessages, HeadedByTheProgramAndHeldWhileTheTerminalIsTaken) {
    host::messages::setProgramName("appform");
    testing::internal::CaptureStderr();
    host::messages::tell("said at once");
    host::messages::hold();
    host::messages::tell("no window (DISPLAY is not set)");
    host::messages::tell("second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "appform: said at once\n");
    testing::internal::CaptureStderr();
    host::messages::release();
    host::messages::tell("after");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "appform: no window (DISPLAY is not set)\nappform: second\nappform: after\n");
}

} // namespace
