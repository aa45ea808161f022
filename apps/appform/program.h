// The form program's main block.
#pragma once

void appformProgram();
