// The DOS error code that the Linux kernel's refusal of a file step stands for, as the PC's DOS would
// answer the same step.
#pragma once

namespace host {

// A refused creation or opening of a file, or its rename into place (errno).
int createErrorCode(int error);
// A refused write, sync or close.
int writeErrorCode(int error);

} // namespace host
