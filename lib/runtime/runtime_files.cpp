// Text files. Output collects in the file's 128-byte buffer; the host file is written when the buffer
// fills and when the file is closed.
//
// Whether a file may be rewritten is the file system's decision, taken as a direct rewrite would take
// it: the file is opened for writing (permissions, read-only mounts and the process's own rights all
// count) and a refusal ends the program with that step's error, leaving the file as it is. The new
// contents then grow beside the file they replace and take its name only once complete and closed, so
// a failed write never loses the earlier file. The replacement keeps the permissions, owner and group
// of the file it replaces; a symbolic link is followed to the file it names, which is replaced in its
// own folder. Where no new file can stand in for the old one unseen (it belongs to someone else, its
// folder takes no new file, it has more than one name, it is no regular file), the file is written in
// place instead, as a whole once it is closed, after room for it has been reserved.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/runtime.h"

namespace runtime {

namespace {

constexpr int fileNotAssigned = 102, fileNotOpenForOutput = 105, diskWriteError = 101;
constexpr int pathNotFound = 3, tooManyOpenFiles = 4, fileAccessDenied = 5, diskWriteProtected = 150;

// Linux follows at most this many symbolic links in one path (MAXSYMLINKS).
constexpr int linksFollowedAtMost = 40;

std::vector<TextFile*> openFiles;
std::string refusal; // the host's reason for the failed step that ended the program

void noteRefusal(const std::string& path, int error) {
    refusal = path + ": " + std::strerror(error);
}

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

bool writtenInPlace(const TextFile& file) {
    return file.temporaryPath.empty();
}

void discard(TextFile& file) {
    if (file.handle >= 0) ::close(file.handle);
    if (!writtenInPlace(file)) ::unlink(file.temporaryPath.c_str());
    file.handle = -1;
    file.temporaryPath.clear();
    file.heldOutput.clear();
    file.buffered = 0;
    std::erase(openFiles, &file);
}

// A failed step leaves nothing behind of the new file and ends the program with the error code the
// host's `error` stands for.
[[noreturn]] void fail(TextFile& file, int code, int error, std::source_location where) {
    noteRefusal(file.finalPath, error);
    discard(file);
    runError(code, where);
}

// The file that `path` names once its symbolic links are followed the way the kernel follows them: a
// relative link counts from the link's own folder. The file need not exist: a dangling link names the
// file that writing through it creates.
std::filesystem::path followLinks(std::filesystem::path path) {
    std::error_code notALink;
    for (int followed = 0; followed < linksFollowedAtMost; ++followed) {
        std::filesystem::path target = std::filesystem::read_symlink(path, notALink);
        if (notALink) break;
        path = path.parent_path() / target; // an absolute target replaces the whole path
    }
    return path;
}

// Starts the new file beside `target`, private until it gets its permissions; -1 (errno set) when the
// folder takes no new file.
int createBeside(const std::filesystem::path& target, std::string& temporaryPath) {
    // Part of the name is enough to tell what the file is for, and keeps the name within the limit.
    std::string pattern = ".";
    pattern += target.filename().string().substr(0, 128);
    pattern += ".XXXXXX";
    temporaryPath = (target.parent_path() / pattern).string();
    int handle = ::mkstemp(temporaryPath.data());
    if (handle < 0) temporaryPath.clear();
    return handle;
}

// The new file for `old`, which `target` names, with its owner, group and permissions (set-id bits
// apart: a rewritten file is no longer the program they were granted to); -1 where none can stand in
// for it unseen.
int createReplacement(const struct stat& old, const std::filesystem::path& target,
                      std::string& temporaryPath) {
    struct stat named;
    if (!S_ISREG(old.st_mode) || old.st_nlink != 1) return -1;
    if (::lstat(target.c_str(), &named) != 0 || named.st_dev != old.st_dev || named.st_ino != old.st_ino)
        return -1;
    int handle = createBeside(target, temporaryPath);
    if (handle < 0) return -1;
    struct stat created;
    bool sameOwner =
        ::fstat(handle, &created) == 0 && ((created.st_uid == old.st_uid && created.st_gid == old.st_gid) ||
                                           ::fchown(handle, old.st_uid, old.st_gid) == 0);
    if (sameOwner && ::fchmod(handle, old.st_mode & 0777) == 0) return handle;
    ::close(handle);
    ::unlink(temporaryPath.c_str());
    temporaryPath.clear();
    return -1;
}

void writeAll(TextFile& file, const char* data, std::size_t size, std::source_location where) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(file.handle, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(file, writeErrorCode(errno), errno, where);
        }
        done += std::size_t(n);
    }
}

void flush(TextFile& file, std::source_location where) {
    if (writtenInPlace(file))
        file.heldOutput.append(file.buffer, file.buffered);
    else
        writeAll(file, file.buffer, file.buffered, where);
    file.buffered = 0;
}

// The held output takes the place of the old contents. A full disk or the file-size limit refuses it
// before anything of the old contents changes: the limit is checked and the room reserved first.
void overwrite(TextFile& file, std::source_location where) {
    struct stat old;
    if (::fstat(file.handle, &old) != 0) fail(file, writeErrorCode(errno), errno, where);
    auto size = file.heldOutput.size();
    if (S_ISREG(old.st_mode)) {
        struct rlimit limit;
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            size > limit.rlim_cur)
            fail(file, writeErrorCode(EFBIG), EFBIG, where);
        if (size > 0 && ::fallocate(file.handle, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 &&
            errno != EOPNOTSUPP)
            fail(file, writeErrorCode(errno), errno, where);
    }
    writeAll(file, file.heldOutput.data(), size, where);
    if (S_ISREG(old.st_mode) && ::ftruncate(file.handle, off_t(size)) != 0)
        fail(file, writeErrorCode(errno), errno, where);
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
    // Opening neither truncates (the old contents stay until the new ones are complete) nor waits for
    // the reader of a FIFO.
    int existing = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing < 0 && errno != ENOENT) {
        noteRefusal(name, errno);
        runError(createErrorCode(errno), where);
    }
    std::filesystem::path target = followLinks(name);
    std::string temporary;
    int handle;
    if (existing < 0) {
        handle = createBeside(target, temporary);
        if (handle < 0) {
            noteRefusal(name, errno);
            runError(createErrorCode(errno), where);
        }
        // The permissions a directly created file gets.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(handle, 0666 & ~mask);
    } else {
        struct stat old;
        handle = ::fstat(existing, &old) == 0 ? createReplacement(old, target, temporary) : -1;
        if (handle >= 0) {
            ::close(existing);
        } else {
            handle = existing;
            ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
        }
    }
    file.handle = handle;
    file.temporaryPath = temporary;
    file.finalPath = target.string();
    file.heldOutput.clear();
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
    if (writtenInPlace(file)) overwrite(file, where);
    if (::fsync(file.handle) != 0 && errno != EINVAL) fail(file, writeErrorCode(errno), errno, where);
    if (::close(file.handle) != 0) {
        file.handle = -1;
        fail(file, writeErrorCode(errno), errno, where);
    }
    file.handle = -1;
    if (!writtenInPlace(file) && ::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) != 0)
        fail(file, createErrorCode(errno), errno, where);
    file.temporaryPath.clear();
    file.heldOutput.clear();
    std::erase(openFiles, &file);
}

const std::string& hostFileRefusal() {
    return refusal;
}

void forgetHostFileRefusal() {
    refusal.clear();
}

void abandonOpenFiles() {
    while (!openFiles.empty()) discard(*openFiles.back());
}

} // namespace runtime
