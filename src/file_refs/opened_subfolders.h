// The folders below a folder opened once, reached beneath its descriptor:
// a walk of a document source lists each of its folders through the root it
// opened and judged, never by the folder's name again, so a folder on the
// way exchanged for a link meanwhile lists nothing outside.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "file_refs/opened_files.h"

namespace zarvo {

// The names in the folder `path` names beneath the opened `folder`, in the
// order it lists them ("." and ".." left out), resolved as
// `open_file_beneath(path, OpenedFolder)` resolves a file: by `path` below
// the folder's name (a link on the way may lead only further inside), then,
// for a link naming a place inside by its full path, by its real path below
// the folder's real path. None where it lies elsewhere, leads out or is no
// folder; the system's error text where it cannot be opened or read.
Result<std::optional<std::vector<std::string>>> folder_names_beneath(const std::filesystem::path& path,
                                                                     const OpenedFolder& folder);

}  // namespace zarvo
