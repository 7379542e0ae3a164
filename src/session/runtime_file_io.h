// File reads shared by the session transcripts and bundles: their private
// folders, a read that tells a missing file apart from a failed one, and a
// removal that does not mind a file already gone. Whole files are replaced
// with `write_file_replacing` of logging/file_io.h (a temporary file of the
// writer's own, fsync and rename, readable by the owner only).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// What `write_file_replacing` gives every runtime file: the owner's alone.
inline constexpr int kRuntimeFileMode = 0600;

// The data folder's sub-folder `name`, created (0700) when missing.
Result<std::filesystem::path> session_data_subdir(const std::filesystem::path& store_path, std::string_view name);

// The whole file; none when it does not exist; the system's text otherwise.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path);

// Removes the file; a file that is already gone is no failure.
Status remove_file_if_present(const std::filesystem::path& path);

}  // namespace zarvo
