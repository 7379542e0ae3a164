// The mark beside a memory folder's files that they may hold a change the
// store took back: the take-back of a change answered failed could not be
// written (a disk with a few KiB left takes the change's own writes, not a
// whole rewrite of the files). It is what every reader of the folder, in
// this program or the next, finds before it takes the files for the space's
// memories, until the files are written whole from the store again.
//
// The mark is made by a rename of an empty file made beforehand
// (".files-behind-store-spare", made when the files are written whole), so
// it needs no room on a full disk; without the spare an empty file is made,
// which takes an inode and no data. Going back is the rename the other way.
// The folder lies in the workspace, which the agent's sandbox can write: the
// mark only ever makes the files be written again from the store.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// The memory folder at `folder` held open: its parent (the space's root, the
// person's choice) opened by name, the folder made and opened beneath it
// with no link followed (a link in its place refused with the reason).
Result<HeldFolder> hold_memory_folder(const std::filesystem::path& folder);

// ".files-behind-store" in the folder.
std::filesystem::path memory_files_mark_path(const std::filesystem::path& folder);

// Whether the folder's files carry the mark (a link or anything else under
// the name counts: it is not followed).
bool memory_files_marked_behind(const std::filesystem::path& folder);

// Marks the folder's files, the mark flushed with the folder's entries.
Status mark_memory_files_behind(const std::filesystem::path& folder);

// Once the files are written whole from the store: the mark turned back
// into the spare, or the spare made when there is none.
Status unmark_memory_files(const std::filesystem::path& folder);

}  // namespace zarvo
