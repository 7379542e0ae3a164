// A file the person picks in the window, opened the way the folder door
// opens a picked folder: one part of its path at a time, so a link the
// agent's commands left in the workspace, or exchanged for a folder there a
// moment ago, never leads the pick elsewhere.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "file_refs/opened_files.h"

namespace zarvo {

struct AppState;

// The path resolved one component at a time from "/", each opened without
// following a link: a link met outside the workspace (one the person made,
// as "~/Dropbox") is read and its target resolved in its place, a link met
// in the workspace, the file's own name included, is refused (Refused, with
// the link's path and what to do instead). NotFound where nothing is there
// ("文件不存在: …"), InvalidInput where it is a folder, a pipe or a device
// ("不是普通文件: …"). Every read of it goes through the descriptor answered.
Result<OpenedFile> open_window_picked_file(AppState& state, const std::filesystem::path& path);

}  // namespace zarvo
