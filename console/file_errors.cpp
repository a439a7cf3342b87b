// The game's failure codes of the system's error numbers, and what every FileSystem has, apart from
// PosixFileSystem (file_system.cpp), so that a program whose files are in memory (the web page's)
// links no POSIX file call with them.

#include "console/failure.h"
#include "console/file_system.h"

#include <cerrno>

namespace zigzo {

int FileSystem::renameNoReplace(const std::string&, const std::string&) {
    errno = ENOSYS;
    return -1;
}

int failureCodeOfErrno(int error, bool reading) {
    switch (error) {
    case ENOENT:
        return reading ? code::FileMissing : code::PathMissing;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return code::PathMissing;
    case EACCES:
    case EPERM:
    case EISDIR:
        return code::AccessDenied;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
        return code::WriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return code::DiskFull;
    case EMFILE:
    case ENFILE:
        return code::TooManyFiles;
    case EIO:
        return code::DataError;
    case ENOMEM:
        return code::OutOfMemory;
    default:
        return code::DeviceFailure;
    }
}

} // namespace zigzo
