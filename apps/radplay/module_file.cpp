// Reads a module file within the size a module can have.
#include "module_file.h"

#include <cerrno>
#include <cstring>

#include "host/core/read_file.h"
#include "module_check.h"

namespace radplay {

// Failures come back as phrases without the path, since playFile puts the file's name and a colon
// before them.
host::Result<std::vector<std::uint8_t>> readModuleFile(const std::string& path) {
    using host::Failure;
    auto read = host::readAtMost(path, maxModuleSize);
    if (!read) {
        const host::ReadFailure& why = read.failure();
        if (why.opening) return Failure{std::string("cannot open it: ") + std::strerror(why.error)};
        // POSIX lets a directory be opened for reading; the read then fails with EISDIR.
        if (why.error == EISDIR) return Failure{"it is a directory, not a module"};
        return Failure{std::string("cannot read it: ") + std::strerror(why.error)};
    }
    // The size is not judged here: checkModule refuses empty or oversized bytes.
    return std::vector<std::uint8_t>(read->begin(), read->end());
}

} // namespace radplay
