// Writing to the terminal within a deadline: stdout is made non-blocking only for the moment of the
// write, since the descriptor is the shell's too.
#include "host/terminal/terminal_output.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace host::tty {

std::int64_t monotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::size_t writeWithin(const char* data, std::size_t size, std::int64_t deadline) {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) return 0;
    ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(STDOUT_FILENO, data + written, size - written);
        if (n > 0) {
            written += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const std::int64_t left = deadline - monotonicMilliseconds();
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) break;
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&out, 1, int(left));
    }
    ::fcntl(STDOUT_FILENO, F_SETFL, flags);
    return written;
}

bool OutputQueue::flush() {
    drain(0); // a deadline long past: what goes without waiting
    return pending_.empty();
}

void OutputQueue::drain(std::int64_t deadline) {
    if (pending_.empty()) return;
    sent_ += writeWithin(pending_.data() + sent_, pending_.size() - sent_, deadline);
    if (sent_ == pending_.size()) clear();
}

} // namespace host::tty
