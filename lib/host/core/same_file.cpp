// One file under two names: by identity where it exists, by the resolved path where it does not yet.
#include "host/core/same_file.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "host/core/output_file.h"

namespace host {

namespace {

struct Identity {
    bool exists = false;
    bool device = false;
    dev_t deviceNumber = 0;
    ino_t inode = 0;
    std::filesystem::path resolved; // where the file does not exist
};

Identity identityOf(const std::string& path) {
    Identity identity;
    struct stat file;
    if (::stat(path.c_str(), &file) == 0) {
        identity.exists = true;
        identity.device = S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode);
        identity.deviceNumber = file.st_dev;
        identity.inode = file.st_ino;
        return identity;
    }
    std::error_code ignored; // a folder that cannot be resolved is compared as written
    std::filesystem::path followed = std::filesystem::absolute(followLinks(path), ignored);
    std::filesystem::path resolved = std::filesystem::weakly_canonical(followed, ignored);
    identity.resolved = (resolved.empty() ? followed : resolved).lexically_normal();
    return identity;
}

} // namespace

bool namesSameFile(const std::string& a, const std::string& b) {
    const Identity first = identityOf(a), second = identityOf(b);
    if (first.exists != second.exists) return false;
    if (first.exists)
        return !first.device && first.deviceNumber == second.deviceNumber && first.inode == second.inode;
    return first.resolved == second.resolved;
}

} // namespace host
