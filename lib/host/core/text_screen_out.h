// The text screen as text: for the screen the program leaves behind, and for framebuffer dumps.
#pragma once

#include <string>

#include "host/core/result.h"

namespace host {

// The rows of the text screen the program left (trailing blank rows and each row's trailing blanks
// left out), as UTF-8; with `ansi`, each cell in its colours as the DAC shows them.
std::string screenAsText(bool ansi);

// The text framebuffer as it stands: as many rows of 160 bytes (character, attribute) as the screen has.
Status writeFramebufferDump(const std::string& path);

} // namespace host
