// One program per workspace: two programs with data folders of their own
// (two XDG_CONFIG_HOMEs, or settings whose workspace folder names one
// place) would each write the workspace's shared files (the memories among
// them) from their own lists, and one's would be lost. The program takes
// ".zarvo/zarvo.lock" in the root of each space it opens (at start, on a
// switch, on a new workspace folder) before it reads or writes there, and
// lets go of a root once it has moved on. The file names the holder's pid
// and data folder; the kernel lets the lock go however the program ends.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

// ".zarvo/zarvo.lock" in a space's root.
std::filesystem::path workspace_lock_path(const std::filesystem::path& root);

// The locks of the workspace data folders given (each a root's ".zarvo"):
// what the agent's sandboxes show as empty files, so a confined run never
// holds a lock this program let go of.
std::vector<std::string> workspace_locks_in(const std::vector<std::string>& data_folders);

// From now on this process claims the roots it opens; `data_dir` (its
// data folder) is named in each lock for a second program's message. Only
// the program calls it: states built inside one process share the roots.
void claim_workspaces_for_this_program(const std::filesystem::path& data_dir);

// Takes the lock of `root` beside the ones held (nothing when this process
// claims no roots, or holds it already, under whatever name). When another
// program holds it: the text that names that program, for the person, as
// a busy error. A root whose lock cannot be made (its name taken by a
// folder or a link, ".zarvo" no folder, or not writable) is refused too,
// with the reason: without the lock a second program could open it as well.
Status claim_workspace_root(const std::filesystem::path& root);

// Lets go of every root held but `root`.
void keep_only_workspace_root(const std::filesystem::path& root);

}  // namespace zarvo
