// The runtime's files on Linux: new contents beside the file they replace and a rename into its place,
// or, where no replacement can stand in unseen, the file written in place once complete.
#include "host/files/linux_file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/files/dos_error_codes.h"

namespace host {

namespace {

// Linux follows at most this many symbolic links in one path (MAXSYMLINKS).
constexpr int linksFollowedAtMost = 40;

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
    int descriptor = ::mkstemp(temporaryPath.data());
    if (descriptor < 0) temporaryPath.clear();
    return descriptor;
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
    int descriptor = createBeside(target, temporaryPath);
    if (descriptor < 0) return -1;
    struct stat created;
    bool sameOwner = ::fstat(descriptor, &created) == 0 &&
                     ((created.st_uid == old.st_uid && created.st_gid == old.st_gid) ||
                      ::fchown(descriptor, old.st_uid, old.st_gid) == 0);
    if (sameOwner && ::fchmod(descriptor, old.st_mode & 0777) == 0) return descriptor;
    ::close(descriptor);
    ::unlink(temporaryPath.c_str());
    temporaryPath.clear();
    return -1;
}

// False (errno set) when the file takes no more.
bool writeAll(int descriptor, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(descriptor, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace

int LinuxFileSystem::create(const std::string& name, int& handle) {
    // Opening neither truncates (the old contents stay until the new ones are complete) nor waits for
    // the reader of a FIFO.
    int existing = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing < 0 && errno != ENOENT) return refuse(name, createErrorCode(errno), errno);
    std::filesystem::path target = followLinks(name);
    std::string temporary;
    int descriptor;
    if (existing < 0) {
        descriptor = createBeside(target, temporary);
        if (descriptor < 0) return refuse(name, createErrorCode(errno), errno);
        // The permissions a directly created file gets.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(descriptor, 0666 & ~mask);
    } else {
        struct stat old;
        descriptor = ::fstat(existing, &old) == 0 ? createReplacement(old, target, temporary) : -1;
        if (descriptor >= 0) {
            ::close(existing);
        } else {
            descriptor = existing;
            ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        }
    }
    open_[descriptor] = {descriptor, temporary, target.string(), {}};
    handle = descriptor;
    return 0;
}

int LinuxFileSystem::write(int handle, std::string_view bytes) {
    OpenFile& file = open_.at(handle);
    if (file.temporaryPath.empty())
        file.heldOutput.append(bytes);
    else if (!writeAll(file.descriptor, bytes.data(), bytes.size()))
        return fail(handle, writeErrorCode(errno), errno);
    return 0;
}

int LinuxFileSystem::close(int handle) {
    OpenFile& file = open_.at(handle);
    bool inPlace = file.temporaryPath.empty();
    if (inPlace)
        if (int code = overwrite(handle)) return code;
    if (::fsync(file.descriptor) != 0 && errno != EINVAL) return fail(handle, writeErrorCode(errno), errno);
    if (::close(file.descriptor) != 0) {
        file.descriptor = -1;
        return fail(handle, writeErrorCode(errno), errno);
    }
    file.descriptor = -1;
    if (!inPlace && ::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) != 0)
        return fail(handle, createErrorCode(errno), errno);
    open_.erase(handle);
    return 0;
}

void LinuxFileSystem::discard(int handle) {
    OpenFile& file = open_.at(handle);
    if (file.descriptor >= 0) ::close(file.descriptor);
    if (!file.temporaryPath.empty()) ::unlink(file.temporaryPath.c_str());
    open_.erase(handle);
}

int LinuxFileSystem::refuse(const std::string& path, int code, int error) {
    refusal_ = path + ": " + std::strerror(error);
    return code;
}

int LinuxFileSystem::fail(int handle, int code, int error) {
    refuse(open_.at(handle).finalPath, code, error);
    discard(handle);
    return code;
}

// The held output takes the place of the old contents. A full disk or the file-size limit refuses it
// before anything of the old contents changes: the limit is checked and the room reserved first.
int LinuxFileSystem::overwrite(int handle) {
    const OpenFile& file = open_.at(handle);
    struct stat old;
    if (::fstat(file.descriptor, &old) != 0) return fail(handle, writeErrorCode(errno), errno);
    auto size = file.heldOutput.size();
    if (S_ISREG(old.st_mode)) {
        struct rlimit limit;
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            size > limit.rlim_cur)
            return fail(handle, writeErrorCode(EFBIG), EFBIG);
        if (size > 0 && ::fallocate(file.descriptor, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 &&
            errno != EOPNOTSUPP)
            return fail(handle, writeErrorCode(errno), errno);
    }
    if (!writeAll(file.descriptor, file.heldOutput.data(), size))
        return fail(handle, writeErrorCode(errno), errno);
    if (S_ISREG(old.st_mode) && ::ftruncate(file.descriptor, off_t(size)) != 0)
        return fail(handle, writeErrorCode(errno), errno);
    return 0;
}

std::unique_ptr<Disk> makeLinuxDisk() {
    return std::make_unique<LinuxFileSystem>();
}

} // namespace host
