// File reads and writes shared by the session transcripts and bundles: a read
// that tells a missing file apart from a failed one, and whole-file writes
// through a temporary file of the writer's own, fsync and rename, readable by
// the owner only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// The data folder's sub-folder `name`, created (0700) when missing.
Result<std::filesystem::path> session_data_subdir(const std::filesystem::path& store_path, std::string_view name);

// The whole file; none when it does not exist; the system's text otherwise.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path);

// Replaces the file whole. The temporary name is unique to this write, so two
// writers of one file never share a half-written temporary file.
Status replace_runtime_file(const std::filesystem::path& path, std::string_view bytes);

// Removes the file; a file that is already gone is no failure.
Status remove_file_if_present(const std::filesystem::path& path);

}  // namespace zarvo
