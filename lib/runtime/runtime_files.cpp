// Text files. Output collects in the file's 128-byte buffer; the host file is written when the buffer
// fills and when the file is closed. A new file grows beside the one it replaces and takes its name only
// once it is complete and closed, so a failed write never loses the earlier file.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/runtime.h"

namespace runtime {

namespace {

constexpr int fileNotAssigned = 102, fileNotOpenForOutput = 105, diskWriteError = 101;
constexpr int pathNotFound = 3, tooManyOpenFiles = 4, fileAccessDenied = 5, diskWriteProtected = 150;

std::vector<TextFile*> openFiles;

int createErrorCode(int error) {
    switch (error) {
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EROFS: return diskWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskWriteError;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return pathNotFound;
    default: return fileAccessDenied;
    }
}

int writeErrorCode(int error) {
    return error == EROFS ? diskWriteProtected : diskWriteError;
}

void discard(TextFile& file) {
    if (file.handle >= 0) ::close(file.handle);
    if (!file.temporaryPath.empty()) ::unlink(file.temporaryPath.c_str());
    file.handle = -1;
    file.temporaryPath.clear();
    file.buffered = 0;
    std::erase(openFiles, &file);
}

// A failed step leaves nothing behind of the new file and ends the program with its error code.
[[noreturn]] void fail(TextFile& file, int code, std::source_location where) {
    discard(file);
    runError(code, where);
}

void flush(TextFile& file, std::source_location where) {
    std::size_t done = 0;
    while (done < file.buffered) {
        ssize_t n = ::write(file.handle, file.buffer + done, file.buffered - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(file, writeErrorCode(errno), where);
        }
        done += std::size_t(n);
    }
    file.buffered = 0;
}

void put(TextFile& file, std::string_view text, std::source_location where) {
    if (file.handle < 0) runError(file.assigned ? fileNotOpenForOutput : fileNotAssigned, where);
    for (char c : text) {
        file.buffer[file.buffered++] = c;
        if (file.buffered == sizeof file.buffer) flush(file, where);
    }
}

} // namespace

std::string hostFileName(std::string_view dosName) {
    std::string name;
    for (char c : dosName) {
        auto byte = std::uint8_t(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') continue;
        name += c;
    }
    return name;
}

void assign(TextFile& file, std::string_view name) {
    if (file.handle >= 0) discard(file);
    file.name = name.substr(0, 79);
    file.assigned = true;
}

void rewrite(TextFile& file, Where where) {
    if (!file.assigned) runError(fileNotAssigned, where);
    if (file.handle >= 0) discard(file);
    std::string name = hostFileName(file.name.view());
    if (name.empty() || name == "." || name == "..") runError(pathNotFound, where);
    std::string temporary = "." + name + ".XXXXXX";
    int handle = ::mkstemp(temporary.data());
    if (handle < 0) runError(createErrorCode(errno), where);
    // mkstemp makes the file private; the finished file gets the permissions a new file normally has.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(handle, 0666 & ~mask);
    file.handle = handle;
    file.temporaryPath = temporary;
    file.finalPath = name;
    file.buffered = 0;
    openFiles.push_back(&file);
}

void write(TextFile& file, std::string_view text, Where where) {
    put(file, text, where);
}

void writeln(TextFile& file, std::string_view text, Where where) {
    put(file, text, where);
    put(file, "\r\n", where);
}

void close(TextFile& file, Where where) {
    if (file.handle < 0) runError(file.assigned ? fileNotOpenForOutput : fileNotAssigned, where);
    flush(file, where);
    if (::fsync(file.handle) != 0 && errno != EINVAL) fail(file, writeErrorCode(errno), where);
    if (::close(file.handle) != 0) {
        file.handle = -1;
        fail(file, writeErrorCode(errno), where);
    }
    file.handle = -1;
    if (::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) != 0)
        fail(file, createErrorCode(errno), where);
    file.temporaryPath.clear();
    std::erase(openFiles, &file);
}

void abandonOpenFiles() {
    while (!openFiles.empty()) discard(*openFiles.back());
}

} // namespace runtime
