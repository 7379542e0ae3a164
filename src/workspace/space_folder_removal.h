// Removing a deleted space's root folder without ever reaching outside the
// spaces folder: the spaces folder is held open beneath the workspace base
// (the person's choice) with no link followed, so a link in its place is
// refused; a root that is itself a link loses only the link; links inside
// the root are removed as links (never followed).
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// The spaces folder `spaces_dir` ("<base>/spaces") held open: the base by
// its real path, "spaces" beneath it with no link followed (a link there is
// refused with its reason); none when either is missing.
Result<std::optional<HeldFolder>> hold_spaces_folder(const std::filesystem::path& spaces_dir);

// Whether `remove_space_folder` can reach `root`: it must be one plain name
// in `spaces_dir`, and the spaces folder no link. For a deletion to refuse
// before it removes anything.
Status check_space_folder_removable(const std::filesystem::path& spaces_dir, const std::filesystem::path& root);

// Removes `root` (nothing to do when there is nothing there), passing over
// it again for a short while when a file appears in it meanwhile. Fails with
// the file system's text, with the refusal of a link in place of the spaces
// folder, or when `root` is not one plain name in `spaces_dir`.
Status remove_space_folder(const std::filesystem::path& spaces_dir, const std::filesystem::path& root);

}  // namespace zarvo
