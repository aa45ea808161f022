// The form program's main block.
#pragma once

namespace appform {

void appformProgram();

} // namespace appform
