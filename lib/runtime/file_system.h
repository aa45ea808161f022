// The file system under the runtime's text files, as DOS serves the runtime: a file's new contents are
// started, written and closed, or dropped. The runtime keeps the text-file rules above it (the buffer,
// the I/O checks and their run-time errors); where and how the contents reach a disk is the
// implementation's, which the host attaches. Each step answers 0, or the error code the runtime's I/O
// check ends the program with.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// The codes a file step answers with (pc-facts.md 10.3): DOS's own where it refuses a file, the runtime's
// disk write error where a write falls short of its bytes (a full disk), and the critical error of a
// write-protected disk.
namespace fileError {
constexpr int pathNotFound = 3, tooManyOpenFiles = 4, accessDenied = 5;
constexpr int diskWriteError = 101, diskWriteProtected = 150;
} // namespace fileError

// A write or close that fails has dropped the new contents: the handle is gone.
class FileSystem {
  public:
    // Starts the new contents of the file `name` in the current folder, which need not exist yet;
    // `handle` then names them. A refusal leaves the file as it was.
    virtual int create(const std::string& name, int& handle) = 0;
    virtual int write(int handle, std::string_view bytes) = 0;
    // The new contents, complete, take the place of the file's old ones; the handle is gone.
    virtual int close(int handle) = 0;
    // The new contents are dropped and the file stays as it was; the handle is gone.
    virtual void discard(int handle) = 0;

  protected:
    ~FileSystem() = default;
};

// The file system the text files use from now on. With none (nullptr) every rewrite finds no path.
void attachFileSystem(FileSystem* fileSystem);

} // namespace runtime
