// Removing a deleted space's root folder without ever reaching outside the
// spaces folder: the root must really lie inside it, links inside the root
// are removed as links (never followed), and a root that is itself a link
// loses only the link.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace zarvo {

// Removes `root` (nothing to do when there is nothing there), passing over
// it again for a short while when a file appears in it meanwhile. Fails with
// the file system's text, or when the real path of `root` is not strictly
// inside the real `spaces_dir`.
Status remove_space_folder(const std::filesystem::path& spaces_dir, const std::filesystem::path& root);

}  // namespace zarvo
