// Whether two paths name one file, asked before a run or a tool writes anything, so that one output
// cannot overwrite another or the input it is made from.
#pragma once

#include <string>

namespace host {

// Compared by the file's identity (its device and inode) where the file exists, else by the path as
// the kernel would resolve it (made absolute, links followed, "." and ".." and repeated slashes gone).
// A device (/dev/null, a terminal) takes any number of writers and is nobody's file: never the same.
bool namesSameFile(const std::string& a, const std::string& b);

} // namespace host
