// The folders a rich post's writers work beneath: the package folder and the
// theme store beside the manuscripts root ("<content root>/themes"), each
// held open (helpers/held_folder.h), so a link the agent's commands leave in
// place of either, or of a folder or file below it, is refused with the
// reason and never followed, for writes and removals as for reads.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// A package folder (a rich post's, an editor project's) `package_dir`: an
// opened folder's own name
// ("/proc/self/fd/<n>", as the package writers are handed it) is that
// descriptor again, known by where the folder lies, and a folder below it
// is opened beneath it; any other path is opened from "/" with no link
// followed. Any folder a package's readers name by its path is held so.
Result<HeldFolder> held_package_folder(const std::filesystem::path& package_dir);

// The theme store of the workspace `package_dir` lies in: the folder that
// holds "manuscripts" above it opened from "/" with no link followed, and
// its "themes" beneath it (made where missing with `make`). A link in
// place of "themes" is refused with the reason.
Result<HeldFolder> held_richpost_theme_store(const std::filesystem::path& package_dir, bool make = true);

// What lies at `path` (a package's or the theme store's file named by its
// path), looked at beneath its folder held as `held_package_folder` holds it:
// a link as the link itself; none when nothing is there.
std::optional<struct stat> held_entry_at(const std::filesystem::path& path);
// The regular file at `path` read the same way, at most `limit` bytes: none
// when it is missing; a link or another kind of file refused; an error past
// the bound.
Result<std::optional<std::string>> read_held_file_at(const std::filesystem::path& path, uint64_t limit);

// `path` as the name beneath a folder known as `folder` (both spelled the
// same way: a package's path, an opened folder's own name) that a held
// folder takes; none when it lies elsewhere or climbs out with "..".
std::optional<std::filesystem::path> name_beneath(const std::filesystem::path& folder,
                                                  const std::filesystem::path& path);

}  // namespace zarvo
