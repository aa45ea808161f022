/*
 * Opening returns null; the text argument is ignored and `error` may be null.
 */
#include "platform/host/front_end.h"

namespace host {

std::unique_ptr<FrontEnd> openWindow(const char*, std::string* error) {
    if (error) *error = "the window front end is not built yet";
    return nullptr;
}

} // namespace host
