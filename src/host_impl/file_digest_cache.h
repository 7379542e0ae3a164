// Content digests of regular files, remembered by the file's identity and
// version (device, inode, size, modification time), so that walking a large
// library twice reads each unchanged file once.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace zarvo {

// The lower-case hex SHA-256 of the file (links followed). Anything that is
// not a regular file is refused with "not a regular file" and never opened.
// A digest is remembered only when the file's identity and version were the
// same before and after it was read.
Result<std::string> regular_file_sha256(const std::filesystem::path& path);

}  // namespace zarvo
