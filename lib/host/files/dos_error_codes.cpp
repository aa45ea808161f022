// From the Linux kernel's errno values to DOS's error codes for the runtime's file steps.
#include "host/files/dos_error_codes.h"

#include <cerrno>

#include "runtime/file_system.h"

namespace host {

using namespace runtime::fileError;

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
    default: return accessDenied;
    }
}

int writeErrorCode(int error) {
    return error == EROFS ? diskWriteProtected : diskWriteError;
}

} // namespace host
