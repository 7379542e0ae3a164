// The place the person picks in the window's save dialog, opened the way a
// picked file is: its folder one part of the path at a time, so a link the
// agent's commands left in the workspace, at the chosen name or on its way,
// never leads the written file elsewhere, while a link of the person's own
// outside the workspace leads where it always did.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "file_refs/opened_files.h"

namespace zarvo {

struct AppState;

// Where a picked file is to be written: the folder it goes in, opened, and
// its name there.
struct PickedTarget {
  OpenedFolder folder;
  std::string name;
  // The regular file at the name now; none when nothing is there.
  std::optional<struct stat> there;
};

// The folder of `path` opened as the folder door opens a named folder (a
// link met in the workspace refused with its reason, one outside followed),
// then its last name looked at without following it: a link there is
// refused in the workspace and, outside it, followed to where it leads (at
// most 40 times); a folder, a pipe or a device is refused (InvalidInput).
Result<PickedTarget> open_window_picked_target(AppState& state, const std::filesystem::path& path);

}  // namespace zarvo
