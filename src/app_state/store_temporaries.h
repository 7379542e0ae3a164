// The temporary files a killed run leaves: a write cut off between its
// temporary file ("<name>.tmp-<pid>-<n>", `temporary_path_beside`) and the
// rename. Every folder the program writes through temporary files is listed
// here once, beside the data folder's store or in the active space's
// workspace, and start-up removes the leftovers there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include <sys/stat.h>

#include "helpers/held_folder.h"

namespace zarvo {

struct TemporaryWriteFolder {
  enum class Root { DataFolder, Workspace };
  Root root;
  // Relative to the root ("." for the root itself).
  std::string_view path;
  // The folders below it too (the manuscripts tree, whose post packages and
  // folders a person names).
  bool with_subfolders = false;
  // Its older fixed names ("<name>.tmp") are resumable downloads (a
  // finished video's bytes, continued with a range request), left to their
  // owner.
  bool keeps_fixed_names = false;
  // An earlier build wrote each picture delivered to an image attempt as
  // "<n>-partial.png" before renaming it to "<n>.png"; a kill between left it.
  bool older_partial_pictures = false;
};

// The folders written through temporary files.
std::span<const TemporaryWriteFolder> temporary_write_folders();

// True when start-up clears `folder` (one of the listed folders, or below one
// listed with its subfolders) for this data folder and workspace root.
bool temporaries_cleared_at_start(const std::filesystem::path& folder, const std::filesystem::path& data_folder,
                                  const std::filesystem::path& workspace_root);

// Removes, from the listed folders of the store's data folder, the temporary
// files no live writer uses: those named for a process that no longer runs,
// those of this process's pid older than its start, and those of the older
// fixed names ("<name>.tmp", "<name>.tmp.<n>", and where listed an image
// attempt's "<n>-partial.png") and of downloads ("…download-<digits>.part")
// older than its start; a folder of a fresh temporary name is removed whole
// on the same terms. Links and what is not a
// regular file or folder of this user are left alone. Answers how many went;
// for start-up, before the store is read.
size_t remove_stale_store_temporaries(const std::filesystem::path& store_path);

// The same for the listed folders of a space's workspace root (the
// manuscripts tree walked whole), each reached beneath the root held with no
// link on the way: a link in place of a listed folder, or of a folder below
// one, is passed by and nothing it leads to is removed. For start-up, off
// its path. With `knowledge_walked`, the knowledge folder is left to the
// knowledge watcher, whose first walk lists every folder of it anyway and
// judges each entry it lists (`judge_temporary_entry`): the notes' folders
// are walked once.
size_t remove_stale_workspace_temporaries(const HeldFolder& workspace_root, bool knowledge_walked = false);

// The listed folder of the workspace's knowledge notes (with its subfolders),
// and its sweep alone, as the sweep above makes it.
const TemporaryWriteFolder& knowledge_temporary_folder();
size_t remove_stale_knowledge_temporaries(const HeldFolder& workspace_root);

// The sweep of a folder listed (or below one listed with its subfolders)
// for a walk that lists it anyway: its entry `name`, with its status taken
// as a link (AT_SYMLINK_NOFOLLOW), is a stale temporary file to unlink, a
// stale staged folder to remove whole, or kept, as the sweep above judges.
enum class TemporaryEntryVerdict { Keep, RemoveFile, RemoveFolder };
TemporaryEntryVerdict judge_temporary_entry(const TemporaryWriteFolder& listed, std::string_view name,
                                            const struct stat& info);

}  // namespace zarvo
