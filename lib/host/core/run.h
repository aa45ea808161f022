// The entry point of a DOS program on the emulated PC: the host options, the presentation, and the
// program run under the console runtime to its exit code.
#pragma once

#include "host/core/options.h"
#include "host/core/wings.h"
#include "pc/pc.h"

namespace host {

struct ProgramInfo {
    const char* name;
    const char* description;
    // A program that is only heard (radplay) has no window or terminal picture, at most the terminal's
    // keys (Wings::openKeyboard), and leaves no screen behind; it runs in realtime by default exactly
    // when the sound card plays.
    bool showsScreen = true;
    // The picture a lossless --video capture keeps at its own size, the mode the program shows most
    // (a video track has one frame size; frames of another mode are scaled to it the sharp way).
    VideoSize capturePicture = {720, 400};
    // The wings the program was linked with: what it can be presented through.
    Wings wings = {};
};

// Parses the host options from the command line, then runs the program as runOnPc does.
int runDosProgram(int argc, char** argv, const ProgramInfo& info, pc::Procedure mainBlock);

// Powers on the PC, presents it as `options` say (front end, sound card, recording) and runs the program
// under the console runtime to its exit code. For a program with a command line of its own.
int runOnPc(const Options& options, const ProgramInfo& info, pc::Procedure mainBlock);

// While a program runs: whether the sound card plays what the FM chip makes.
bool soundCardPlays();

// The exit status of a run whose outputs could not all be written (EX_IOERR).
inline constexpr int exitOutputFailed = 74;

} // namespace host
