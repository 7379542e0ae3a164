// Content digests of regular files, remembered by the file's identity and
// version (device, inode, size, modification time), so that walking a large
// library twice reads each unchanged file once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "core/result.h"

namespace zarvo {

// The lower-case hex SHA-256 of the file (links followed). Anything that is
// not a regular file is refused with "not a regular file" and never opened.
// A digest is remembered only when the file's identity and version were the
// same before and after it was read.
Result<std::string> regular_file_sha256(const std::filesystem::path& path);

// A regular file's identity and version: device, inode, size, modification
// time (seconds, nanoseconds). Links followed; anything else is refused.
using FileVersion = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;
Result<FileVersion> regular_file_version(const std::filesystem::path& path);

// The digest remembered for a file at this version, if any (nothing is read).
std::optional<std::string> remembered_sha256(const FileVersion& version);

// Remembers `digest` for `copy`, a copy just made of `source`, when `source`
// still has `source_version`, the version it had before its digest was read:
// then the copy holds the bytes that were hashed, and the next lookup of the
// unchanged copy is not read again.
void remember_copy_sha256(const std::filesystem::path& source, const FileVersion& source_version,
                          const std::filesystem::path& copy, const std::string& digest);

}  // namespace zarvo
