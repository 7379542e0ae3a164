// A space's root held open for a writer that names the space by its
// workspace base and id (the memory folder of a copy of the memories).
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// The root of that space with its standard folders made: the root this
// process holds while it still stands at its path (refused with
// `kWorkspaceRootLostText` once it was moved or deleted, nothing made at its
// name), else opened by its path, the person's choice, made where missing.
Result<HeldFolder> held_space_root(const std::filesystem::path& base, const std::string& space_id);

}  // namespace zarvo
