/*
 * Opening reports failure by null, with the reason in a non-null `error`.
 */
#include "platform/host/front_end.h"

namespace host {

std::unique_ptr<FrontEnd> openTerminal(std::string* error) {
    if (error) *error = "the terminal front end is not built yet";
    return nullptr;
}

} // namespace host
