// The entry point of a DOS program on the emulated PC: the host options, the presentation, and the
// program run under the console runtime to its exit code.
#pragma once

#include "pc/pc.h"

namespace host {

struct ProgramInfo {
    const char* name;
    const char* description;
};

int runDosProgram(int argc, char** argv, const ProgramInfo& info, pc::Procedure mainBlock);

} // namespace host
