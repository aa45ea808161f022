// A block of built-in data as C++ source.
#include "byte_array_source.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

std::string byteArrayDefinition(const std::string& qualifiedName, const std::vector<std::uint8_t>& bytes) {
    // Splits at the last "::", so a::b::c gives namespace a::b and array c; without one, the whole
    // string is the name and no namespace is written.
    const std::size_t qualifier = qualifiedName.rfind("::");
    const std::string space = qualifier == std::string::npos ? "" : qualifiedName.substr(0, qualifier);
    const std::string name =
        qualifier == std::string::npos ? qualifiedName : qualifiedName.substr(qualifier + 2);
    std::ostringstream out;
    if (!space.empty()) out << "namespace " << space << " {\n\n";
    out << "extern const std::uint8_t " << name << "[" << bytes.size() << "];\n";
    out << "const std::uint8_t " << name << "[" << bytes.size() << "] = {\n";
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        // Three spaces here and the one that leads each byte make a four-space indent.
        out << "   ";
        for (std::size_t k = i; k < std::min(bytes.size(), i + 16); ++k) {
            // An entry such as " 0x0A," is six characters, seven with the terminator, so eight
            // hold it.
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[k]);
            out << hex;
        }
        out << "\n";
    }
    out << "};\n";
    if (!space.empty()) out << "\n} // namespace " << space << "\n";
    return out.str();
}
