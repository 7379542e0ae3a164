// Which folder may be the workspace. Everything in the workspace is written
// by the agent's commands, so a workspace that is the home folder, holds it
// (`/`) or holds the app's data folder (its parent `~/.config` and above)
// would let a run rewrite the person's login files or move the store, keys
// and sign-in away. Such a folder is refused wherever a workspace is chosen
// or a space's root is worked out from it; one stored by an earlier choice
// is not used at start, and the window is told why once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace zarvo {

// Why `folder` (absolute; taken by its real path where it exists) may not be
// the workspace, with the way out, in the window's language; none when it
// may.
std::optional<std::string> workspace_choice_refusal(const std::filesystem::path& folder);
// The same as a status, the refusal of kind Refused.
Status check_workspace_choice(const std::filesystem::path& folder);

// What the window is told once about a workspace the start did not use:
// the refused folder and the words. Kept for the process until taken.
struct WorkspaceStartNotice {
  std::string path;
  std::string message;
};
void keep_workspace_start_notice(WorkspaceStartNotice notice);
std::optional<WorkspaceStartNotice> take_workspace_start_notice();

}  // namespace zarvo
