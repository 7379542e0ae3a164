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
#include <string_view>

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

// The folder `folder` made where it or a folder on its way is missing (a
// save beside a picked place): the nearest folder there opened through the
// folder door (a link in the workspace on the way refused), each missing one
// made beneath the one before with mkdirat (which never follows a link at
// its name) and opened through the door again.
Status make_window_picked_folders(AppState& state, const std::filesystem::path& folder);

// A file being written for a picked place: a fresh temporary beside its name
// in the folder opened, placed over the name by a rename beneath that folder
// once whole, so a link put at the name since is replaced, never written
// through.
struct PickedTargetWrite {
  OwnedFd file;
  std::string temporary;
};

// The temporary made (exclusively, no link followed) with `mode`.
Result<PickedTargetWrite> begin_picked_target_write(const PickedTarget& place, mode_t mode);
// The temporary renamed over the name and the folder flushed; on a failure
// the temporary goes.
Status place_picked_target_write(const PickedTarget& place, PickedTargetWrite& write);
// The temporary removed (a write that failed).
void abandon_picked_target_write(const PickedTarget& place, PickedTargetWrite& write);
// `bytes` written to the picked place so: a file there keeps its mode, a new
// one takes `new_mode`.
Status write_picked_target_bytes(const PickedTarget& place, std::string_view bytes, mode_t new_mode = 0644);

}  // namespace zarvo
