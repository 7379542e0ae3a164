// The folders of a confined run's view, each opened once for bubblewrap to
// bind from its descriptor: beneath the held root that holds it (the
// workspace, an environment), no link followed on the way, so a folder the
// run's view names that the agent's commands exchange for a link meanwhile
// leads nowhere else; what no held root holds is opened on its real path,
// no link followed past the one resolve.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"

namespace zarvo {

// A folder (or file) of a view as it was opened: the path it is bound at
// in the view (its real path then) and a descriptor of it (O_PATH).
struct ViewFolder {
  std::string path;
  OwnedFd fd;
};

// The absolute `given` opened: beneath the held root whose path holds it,
// or holds its real path (the deepest such root where one holds another),
// each part opened from the root's descriptor with
// no link followed; else its real path opened from "/" the same way. A
// folder or a regular file; a link on the way or at its name, a missing part
// or another kind of file is refused with the reason.
Result<ViewFolder> open_view_folder(const std::vector<HeldFolder>& roots, const std::string& given);

// `inner` (relative, no "..") beneath the opened `folder`, the same way.
Result<ViewFolder> open_view_folder_beneath(const ViewFolder& folder, const std::filesystem::path& inner);

}  // namespace zarvo
