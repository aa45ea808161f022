// A block of built-in data as C++ source: the array's definition, in the namespace its qualified name
// gives (program::name), sixteen bytes a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `qualifiedName` is "name" or "space::name". The definition is preceded by its own extern
// declaration, so the array has external linkage whether or not its header is included.
std::string byteArrayDefinition(const std::string& qualifiedName, const std::vector<std::uint8_t>& bytes);
