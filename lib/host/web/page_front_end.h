// The browser page as the PC's monitor and keyboard: the VGA's picture on the page's canvas, the keys
// pressed on the page, and the page's turn to draw and take its events, which it only gets while the
// program gives way.
#pragma once

#include "host/core/front_end.h"

namespace host::page {

// The page's front end, or why there is none (under node).
OpenedFrontEnd openFrontEnd(const char* title);

} // namespace host::page
