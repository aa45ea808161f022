// Writing to the terminal within a deadline or in the background: stdout is made non-blocking only for
// the moment of a write, since the descriptor is the shell's too.
#include "host/terminal/terminal_output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace host::tty {

namespace {

// How often the background writer, waiting for the terminal to read, looks whether it is to give up.
constexpr std::int64_t abandonCheckMilliseconds = 10;

// Set once the process gives the terminal back on its way out, from a signal handler: the background
// writer writes nothing more. `backgroundWriting` is up while it is inside write(2), so that the handler
// can wait for it to come out (each of the two sets its own flag before it looks at the other's).
std::atomic<bool> silenced{false};
std::atomic<bool> backgroundWriting{false};

// write(2), unless the background writer (`background`) has been silenced.
ssize_t writeSome(const char* data, std::size_t size, bool background) {
    if (!background) return ::write(STDOUT_FILENO, data, size);
    backgroundWriting.store(true);
    ssize_t n = -1;
    if (!silenced.load())
        n = ::write(STDOUT_FILENO, data, size);
    else
        errno = EPIPE; // as if the terminal had gone: the batch ends
    backgroundWriting.store(false);
    return n;
}

// Writes until `deadline` or until `abandon` (the background writer's, when given) is set, looked at
// while waiting for the terminal. Safe in a signal handler.
std::size_t writeUntil(const char* data, std::size_t size, std::int64_t deadline,
                       const std::atomic<bool>* abandon) {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) return 0;
    ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = writeSome(data + written, size - written, abandon != nullptr);
        if (n > 0) {
            written += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const std::int64_t left = deadline - monotonicMilliseconds();
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) break;
        if (abandon && abandon->load()) break;
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&out, 1, int(abandon ? std::min(left, abandonCheckMilliseconds) : left));
    }
    ::fcntl(STDOUT_FILENO, F_SETFL, flags);
    return written;
}

// Longer than any wait of a background write: it ends when the terminal takes the bytes or settle
// gives up on them.
constexpr std::int64_t never = INT64_MAX / 2;

} // namespace

std::int64_t monotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::size_t writeWithin(const char* data, std::size_t size, std::int64_t deadline) {
    return writeUntil(data, size, deadline, nullptr);
}

void silenceBackgroundWrites(std::int64_t deadline) {
    silenced.store(true);
    while (backgroundWriting.load() && monotonicMilliseconds() < deadline) {
    }
}

BackgroundWriter::~BackgroundWriter() {
    if (!thread_.joinable()) return;
    settle(monotonicMilliseconds()); // what is still on its way is dropped
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundWriter::write(std::string& bytes) {
    if (!thread_.joinable()) {
        // Started with every signal blocked, which the thread keeps.
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        thread_ = std::thread([this] { run(); });
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        batch_.swap(bytes);
        bytes.clear();
        busy_.store(true);
    }
    changed_.notify_all();
}

bool BackgroundWriter::settle(std::int64_t deadline) {
    std::unique_lock lock(mutex_);
    while (busy_.load()) {
        const std::int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) break;
        changed_.wait_for(lock, std::chrono::milliseconds(left));
    }
    if (!busy_.load()) return true;
    abandon_.store(true);
    changed_.wait(lock, [this] { return !busy_.load(); });
    abandon_.store(false);
    return false;
}

void BackgroundWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || busy_.load(); });
        if (stopping_) return;
        lock.unlock();
        writeUntil(batch_.data(), batch_.size(), never, &abandon_); // a terminal gone ends it too
        lock.lock();
        batch_.clear();
        busy_.store(false);
        changed_.notify_all();
    }
}

} // namespace host::tty
