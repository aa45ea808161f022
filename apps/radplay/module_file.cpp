// Reads a module file within the size a module can have.
#include "module_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "module_check.h"

namespace radplay {

host::Result<std::vector<std::uint8_t>> readModuleFile(const std::string& path) {
    using host::Failure;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure{std::string("cannot open it: ") + std::strerror(errno)};
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return Failure{"it is a directory, not a module"};
    }
    std::vector<std::uint8_t> bytes(maxModuleSize + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return Failure{std::string("cannot read it: ") + std::strerror(error)};
        }
        got += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

} // namespace radplay
