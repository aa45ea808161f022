// Output files on Linux: new contents beside the file they replace and a rename into its place, or,
// where no replacement can stand in unseen, the file itself written in place.
#include "host/core/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace host {

namespace {

// Reserves the room for `size` bytes without changing the file's length; a file system that cannot
// reserve room ahead (EOPNOTSUPP) is taken as it is. The browser build's C library declares fallocate
// but has no such call: there every file system is one of those.
bool reserveRoom(int descriptor, off_t size) {
#ifdef __EMSCRIPTEN__
    (void)descriptor;
    (void)size;
    return true;
#else
    return ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size) == 0 || errno == EOPNOTSUPP;
#endif
}

// Linux follows at most this many symbolic links in one path (MAXSYMLINKS).
constexpr int linksFollowedAtMost = 40;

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

// The file at `name` opened for writing as it is, or -1 (errno set): neither truncated (the old
// contents stay until the new ones are complete) nor, unless asked, waiting for the reader of a FIFO.
int openExisting(const std::string& name, OutputFile::Fifo fifo) {
    int descriptor = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 && errno == ENXIO && fifo == OutputFile::Fifo::waitForReader)
        return ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor >= 0) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

} // namespace

std::string FileError::reason() const {
    return std::strerror(number);
}

std::filesystem::path followLinks(std::filesystem::path path) {
    std::error_code notALink;
    for (int followed = 0; followed < linksFollowedAtMost; ++followed) {
        std::filesystem::path target = std::filesystem::read_symlink(path, notALink);
        if (notALink) break;
        path = path.parent_path() / target; // an absolute target replaces the whole path
    }
    return path;
}

OutputFile::OutputFile(int descriptor, std::string temporaryPath, std::string target)
    : descriptor_(descriptor), temporaryPath_(std::move(temporaryPath)), target_(std::move(target)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), temporaryPath_(std::move(other.temporaryPath_)),
      target_(std::move(other.target_)) {
    other.temporaryPath_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        descriptor_ = std::exchange(other.descriptor_, -1);
        temporaryPath_ = std::move(other.temporaryPath_);
        other.temporaryPath_.clear();
        target_ = std::move(other.target_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    discard();
}

Result<OutputFile, FileError> OutputFile::open(const std::string& path, Fifo fifo) {
    int existing = openExisting(path, fifo);
    if (existing < 0 && errno != ENOENT) return FileError{errno, FileStep::name};
    std::filesystem::path target = followLinks(path);
    std::string temporary;
    int descriptor;
    if (existing < 0) {
        descriptor = createBeside(target, temporary);
        if (descriptor < 0) return FileError{errno, FileStep::name};
        // The permissions a directly created file gets.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(descriptor, 0666 & ~mask);
    } else {
        struct stat old;
        descriptor = ::fstat(existing, &old) == 0 ? createReplacement(old, target, temporary) : -1;
        if (descriptor >= 0)
            ::close(existing);
        else
            descriptor = existing;
    }
    return OutputFile(descriptor, std::move(temporary), target.string());
}

Result<OutputFile, FileError> OutputFile::create(const std::string& path) {
    auto file = open(path, Fifo::waitForReader);
    if (!file) return file;
    struct stat named;
    if (file->inPlace() && ::fstat(file->descriptor(), &named) == 0 && S_ISREG(named.st_mode) &&
        ::ftruncate(file->descriptor(), 0) != 0)
        return FileError{errno, FileStep::write};
    return file;
}

Result<Done, FileError> OutputFile::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(descriptor_, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FileError{errno, FileStep::write};
        }
        done += std::size_t(n);
    }
    return {};
}

Result<Done, FileError> OutputFile::writeWhole(std::string_view bytes) {
    struct stat old;
    if (!inPlace() || ::fstat(descriptor_, &old) != 0 || !S_ISREG(old.st_mode))
        return write(bytes.data(), bytes.size());
    const auto size = bytes.size();
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return FileError{EFBIG, FileStep::write};
    if (size > 0 && !reserveRoom(descriptor_, off_t(size))) return FileError{errno, FileStep::write};
    if (auto written = write(bytes.data(), size); !written) return written;
    if (::ftruncate(descriptor_, off_t(size)) != 0) return FileError{errno, FileStep::write};
    return {};
}

Result<Done, FileError> OutputFile::commit() {
    auto failed = [&](FileStep step) {
        const int error = errno;
        discard();
        return FileError{error, step};
    };
    // A device or a FIFO has nothing to flush (EINVAL).
    if (::fsync(descriptor_) != 0 && errno != EINVAL) return failed(FileStep::write);
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0) return failed(FileStep::write);
    if (!inPlace() && ::rename(temporaryPath_.c_str(), target_.c_str()) != 0) return failed(FileStep::name);
    temporaryPath_.clear();
    return {};
}

void OutputFile::discard() {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}

Status writeWholeFile(const std::string& path, std::string_view bytes) {
    auto failed = [&](const FileError& error) { return Failure{path + ": " + error.reason()}; };
    auto file = OutputFile::open(path, OutputFile::Fifo::waitForReader);
    if (!file) return failed(file.failure());
    if (auto written = file->writeWhole(bytes); !written) return failed(written.failure());
    if (auto committed = file->commit(); !committed) return failed(committed.failure());
    return {};
}

} // namespace host
