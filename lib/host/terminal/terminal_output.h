// Writing to the terminal on stdout without ever waiting past a deadline: the bytes that give it back
// (from a signal handler too), and the queue of pictures that the emulation hands over and goes on, the
// terminal taking them as fast as it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::tty {

// CLOCK_MONOTONIC in milliseconds; safe in a signal handler.
std::int64_t monotonicMilliseconds();

// Writes until `deadline` (monotonic milliseconds) at the latest, without ever blocking past it. Safe in
// a signal handler: fcntl, write, poll and clock_gettime only. Returns how many bytes went.
std::size_t writeWithin(const char* data, std::size_t size, std::int64_t deadline);

// Bytes on their way to the terminal, written as far as it takes them now and the rest kept for later,
// so that whoever hands them over never waits for a slow terminal.
class OutputQueue {
  public:
    void append(std::string_view bytes) { pending_.append(bytes); }
    // Writes what the terminal takes without waiting; true once nothing is left.
    bool flush();
    // Waits until `deadline` for the rest.
    void drain(std::int64_t deadline);
    bool empty() const { return pending_.empty(); }
    // What is still on its way is dropped (the terminal is given back, or gone).
    void clear() {
        pending_.clear();
        sent_ = 0;
    }

  private:
    std::string pending_;
    std::size_t sent_ = 0; // of pending_, already written: dropped once all of it is
};

} // namespace host::tty
