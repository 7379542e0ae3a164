// The names in one folder, read whole and the folder closed again, so a walk
// that descends holds names, not open folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

// The entry names in the file system's order, "." and ".." left out; the
// system's error text when the folder cannot be opened or read.
Result<std::vector<std::string>> list_folder_names(const std::filesystem::path& folder);

}  // namespace zarvo
