// Writing to the terminal on stdout: within a deadline, never blocking past it (the bytes that give the
// terminal back, from a signal handler too), and in the background (pictures in pixels, which the
// terminal takes as fast as it reads while the emulation goes on).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace host::tty {

// CLOCK_MONOTONIC in milliseconds; safe in a signal handler.
std::int64_t monotonicMilliseconds();

// Writes until `deadline` (monotonic milliseconds) at the latest, without ever blocking past it. Safe in
// a signal handler: fcntl, write, poll and clock_gettime only. Returns how many bytes went.
std::size_t writeWithin(const char* data, std::size_t size, std::int64_t deadline);

// From here on the background writer writes nothing (it ends the batch it has); returns once it is out
// of write(2), or at `deadline`. For a process that gives the terminal back on its way out, from a
// signal handler too: safe there (lock-free atomics and clock_gettime).
void silenceBackgroundWrites(std::int64_t deadline);

// A thread that writes one batch of bytes at a time to stdout, as fast as the terminal reads it, so
// that whoever hands them over never waits: a picture of megabytes takes the terminal many reads,
// which a pseudo-terminal's few kilobytes of buffer would otherwise spread over as many frames. The
// thread takes no signals: they stay the main thread's.
class BackgroundWriter {
  public:
    BackgroundWriter() = default;
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    ~BackgroundWriter();

    // Whether everything handed over has been written (or dropped by settle).
    bool idle() const { return !busy_.load(); }
    // Hands `bytes` over (taken out of it, which is left empty); only when idle.
    void write(std::string& bytes);
    // Waits until what was handed over is written or `deadline` (monotonic milliseconds) passes, when
    // the rest of it is dropped. True when all of it went.
    bool settle(std::int64_t deadline);

  private:
    void run();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string batch_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> abandon_{false}; // settle's deadline has passed: stop writing this batch
    bool stopping_ = false;
};

} // namespace host::tty
