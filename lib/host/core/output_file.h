// A file the host writes (a recording, a capture, a screenshot, a dump, the runtime's text files), put
// where its path says only once it is complete, so that a failure leaves the path as it was. The new
// contents grow in a temporary file beside the file they replace and take its name by a rename; the
// replacement keeps the permissions, owner and group of the file it replaces (set-id bits apart), and a
// symbolic link is followed to the file it names, which is replaced in its own folder. Where no new
// file can stand in for the old one unseen (a device such as /dev/null, a FIFO, a file with more than
// one name, one that belongs to someone else, one whose folder takes no new file) the file is written
// in place, and never removed: nothing at the path goes that the program did not put there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/core/result.h"

namespace host {

// Which step of a file failed: writing its contents, or giving it its name (creating it beside, the
// rename). The runtime's DOS error codes tell the two apart.
enum class FileStep { write, name };

// A failed file step: the kernel's reason, for the caller to name the file in its own words or to map.
struct FileError {
    int number; // errno
    FileStep step;
    std::string reason() const; // strerror's words
};

class OutputFile {
  public:
    // What opening does with a FIFO that has no reader yet: wait for one (an output asked for on the
    // command line) or refuse it (the program's own files, which must not hang the PC).
    enum class Fifo { waitForReader, refuseWithoutReader };

    // Opens `path` for new contents, deciding as a direct open for writing would (permissions,
    // read-only mounts, a folder in the way). Nothing of the old contents changes yet: a file written
    // in place is not truncated.
    static Result<OutputFile, FileError> open(const std::string& path, Fifo fifo);
    // open() for an output that streams its contents as they come: a regular file written in place
    // starts empty.
    static Result<OutputFile, FileError> create(const std::string& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // discard() unless committed

    int descriptor() const { return descriptor_; }
    // Written in place: no temporary file, nothing to rename.
    bool inPlace() const { return temporaryPath_.empty(); }
    // The name the contents are written under until committed: the temporary file, or the file itself.
    const std::string& writingPath() const { return inPlace() ? target_ : temporaryPath_; }
    // The file the contents are for, its links followed.
    const std::string& target() const { return target_; }

    // Streams the next bytes.
    Result<Done, FileError> write(const void* data, std::size_t size);
    // The whole of the new contents at once (on a freshly opened file). In place, a full disk or the
    // file-size limit refuses them before anything of the old contents changes: the limit is checked
    // and the room reserved first.
    Result<Done, FileError> writeWhole(std::string_view bytes);
    // Flushed to the disk, closed and, when written beside, renamed into place. A failure leaves the
    // path as it was (discarding what was written beside).
    Result<Done, FileError> commit();
    // Closed without taking the path: a temporary file goes, a file written in place stays as written.
    void discard();

  private:
    OutputFile(int descriptor, std::string temporaryPath, std::string target);

    int descriptor_ = -1;
    std::string temporaryPath_;
    std::string target_;
};

// A whole file at once (a screenshot, a dump): on failure "path: reason".
Status writeWholeFile(const std::string& path, std::string_view bytes);

// The file that `path` names once its symbolic links are followed the way the kernel follows them: a
// relative link counts from the link's own folder. The file need not exist: a dangling link names the
// file that writing through it creates.
std::filesystem::path followLinks(std::filesystem::path path);

} // namespace host
