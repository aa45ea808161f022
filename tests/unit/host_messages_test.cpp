// The host's messages on stderr: each headed by the program's name, and held while the terminal
// shows the PC's screen until it is given back; what they quote from outside never drives the terminal.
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

// A name the applicant typed (the pair of code page 437 characters whose bytes are CSI in UTF-8), a path
// from the command line, a system's reason: whatever a line quotes, held or not, reaches stderr harmless.
TEST(HostMessages, NothingQuotedActsOnTheTerminal) {
    host::messages::setProgramName("appform");
    testing::internal::CaptureStderr();
    host::messages::tell("coderapp.\xC2\x9B: Is a directory");
    host::messages::hold();
    host::messages::tell("cannot save the screenshot: \x1B]0;owned\x07.png\n\xFF");
    host::messages::release();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "appform: coderapp.\uFFFD: Is a directory\n"
              "appform: cannot save the screenshot: \uFFFD]0;owned\uFFFD.png\uFFFD\uFFFD\n");
}

} // namespace
