// Files and folders inside a tree the agent's commands can change, reached
// through descriptors: every folder on the way is opened beneath the tree's
// root with no link followed, and the last name is read, written, made,
// moved or removed relative to the folder that holds it. A folder on the way
// exchanged for a link meanwhile leads nowhere else; a link at the last name
// is never followed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/owned_fd.h"

namespace zarvo {

// The folder at the real path `real` (absolute, with no link, "." or ".."
// in it, as a resolve answers it), every component opened from "/" without
// following a link: a folder on the way exchanged for a link since the path
// was resolved leads nowhere. The errors of `open_folder_beneath`.
Result<OwnedFd> open_real_folder(const std::filesystem::path& real);

// One entry of a folder as it lies there: a link is the link.
struct FolderEntry {
  std::string name;
  struct stat info {};
};

// The entries of the opened folder `folder` (not "." and ".."), in the
// order the folder lists them; an entry gone meanwhile is left out. The
// walk of a folder the app was named goes on beneath its descriptor with
// this and `open_folder_beneath`, never by the names again.
Result<std::vector<FolderEntry>> folder_entries(int folder);

// The folder `inner` (relative, no "..", empty for the root itself) beneath
// the opened `root`, each component opened without following a link; with
// `make`, the missing ones are made (0755) on the way. NotFound where one
// is missing, Refused ("路径超出允许的目录") where one is a link,
// InvalidInput ("不是文件夹: …") where one is another file.
Result<OwnedFd> open_folder_beneath(int root, const std::filesystem::path& inner, bool make = false);

// What `name` in the folder `parent` leads to, a link followed only while it
// stays beneath `parent` (openat2 RESOLVE_BENEATH); none when nothing is
// there, it leads out, or links cannot be resolved so.
std::optional<struct stat> entry_followed_beneath(int parent, const std::string& name);

// What lies at `name` in the folder `parent`, the link itself where it is
// one; none when nothing is there.
std::optional<struct stat> entry_beneath(int parent, const std::string& name);

// The regular file `name` in `parent`, never through a link; none when it is
// missing, a link or no regular file; an error past `limit` bytes.
Result<std::optional<std::string>> read_file_beneath(int parent, const std::string& name, uint64_t limit);

// The bytes of the opened file `fd` from where it stands to its end; an
// error ("文件过大: <shown>") past `limit` bytes.
Result<std::string> read_bounded(int fd, uint64_t limit, const std::string& shown);

// `bytes` written to `name` in `parent` through a fresh temporary beside it
// (`temporary_name`, from `temporary_path_beside` of the target's path), made
// exclusively, flushed and renamed over the name, which replaces a link found
// there and never writes through one; the folder is flushed after.
Status write_file_beneath(int parent, const std::string& name, const std::string& temporary_name,
                          std::string_view bytes, int mode = 0644);

// A new empty file `name` in `parent`, made exclusively (it fails when
// anything, a link too, is there).
Status claim_file_beneath(int parent, const std::string& name, int mode = 0644);

// The folder `name` made in `parent`; false when something is there.
Result<bool> make_folder_at(int parent, const std::string& name);

// `from_name` in `from` renamed to `to_name` in `to`, never over an entry.
Status rename_beneath(int from, const std::string& from_name, int to, const std::string& to_name);

// `name` in `parent` removed: a file or link itself, a folder with all it
// holds, no link inside followed. Nothing there is success.
Status remove_beneath(int parent, const std::string& name);

// A name that leads to the opened folder or file `fd` (the kernel's own
// link, "/proc/self/fd/<n>") while it stays open, for a reader that takes a
// path; no name on the way can be swapped into it.
std::filesystem::path opened_descriptor_name(int fd);

}  // namespace zarvo
