/*
 * Feeds system error numbers to failureCodeOfErrno and compares the game codes that come back. No
 * file is touched.
 */
#include "console/file_system.h"

#include "console/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <tuple>
#include <vector>

namespace zigzo {
namespace {

TEST(FileSystem, ErrnoMapping) {
    // The flag matters only for ENOENT: 53 when reading, 76 when writing. EXDEV has no case of its
    // own in the switch, so it stands for the default, 57.
    const std::vector<std::tuple<int, bool, int>> cases = {
        {ENOENT, true, code::FileMissing},    {ENOENT, false, code::PathMissing},
        {ENOTDIR, true, code::PathMissing},   {EACCES, false, code::AccessDenied},
        {EPERM, false, code::AccessDenied},   {EISDIR, true, code::AccessDenied},
        {EROFS, false, code::WriteProtected}, {ENOSPC, false, code::DiskFull},
        {EFBIG, false, code::DiskFull},       {EDQUOT, false, code::DiskFull},
        {EMFILE, true, code::TooManyFiles},   {EIO, true, code::DataError},
        {EXDEV, false, code::DeviceFailure},
    };
    for (const auto& [error, reading, expected] : cases)
        EXPECT_EQ(failureCodeOfErrno(error, reading), expected)
            << "errno " << error << (reading ? " reading" : " writing");
}

} // namespace
} // namespace zigzo
