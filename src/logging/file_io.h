// Whole-file reads and replacing writes for the report and receipt files.
// A write goes through a temporary file, fsync and rename, so a reader never
// sees a half-written report; the file is the user's alone (0600).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// The whole file, or the system's error text (of kind NotFound when the
// file does not exist).
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// Replaces `path` with `bytes` (its folder must exist).
Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zarvo
