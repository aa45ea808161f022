// Reading a file whole within a size, with the system's reason when it cannot be read.
#include "host/core/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace host {

Result<std::string, ReadFailure> readAtMost(const std::string& path, std::size_t most) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadFailure{true, errno};
    std::string bytes(most + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return ReadFailure{false, error};
        }
        got += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

} // namespace host
