// Reading a space's small JSON files and listing its folders, the way every
// workspace loader does: a missing, unreadable or malformed file is no error
// but nothing, and an unlistable folder lists nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// The most of a space's own JSON file (a catalog, a room, a registry) read:
// past it the file reads as none.
inline constexpr uint64_t kMaxSpaceCatalogBytes = uint64_t{256} << 20;

// The bytes of a regular file (a folder, a pipe or a device is not read);
// nothing when it cannot be read.
std::optional<std::string> read_regular_file_bytes(const std::filesystem::path& path);

// The file's one JSON value; nothing when it cannot be read, starts with a
// byte-order mark, nests deeper than 128 levels or has anything but JSON
// white space after the value.
std::optional<Json> read_json_file(const std::filesystem::path& path);
// The same for the file `inner` beneath a held folder; nothing too for a link
// there or past `limit` bytes.
std::optional<Json> read_json_beneath(const HeldFolder& folder, const std::filesystem::path& inner,
                                      uint64_t limit = kMaxReadFileBytes);

// The folder `dir` held for the app's own reads of what lies in it: its
// parent (the workspace root, the person's choice) opened by its real path,
// `dir` itself beneath it with no link followed. It holds nothing when either
// cannot be opened, so every read beneath it then finds nothing.
HeldFolder hold_folder_for_reads(const std::filesystem::path& dir);
// What lies at the absolute path `path`, every folder on its way opened from
// "/" with no link followed: a link there as the link itself; none when
// nothing is there or a link or no folder stands on the way.
std::optional<struct stat> entry_at_real_path(const std::filesystem::path& path);
// The folder `inner` beneath `folder`, opened with no link followed; it holds
// nothing when that is missing, a link or no folder.
HeldFolder held_subfolder(const HeldFolder& folder, const std::filesystem::path& inner);
// The entries of the folder `inner` beneath `folder` that are plain folders or
// plain files, in listing order: a link there is the link and left out, as is
// a pipe or a device. Empty when the folder cannot be listed.
std::vector<FolderEntry> held_plain_entries(const HeldFolder& folder, const std::filesystem::path& inner = {});
// At most `limit` names of those entries, a folder's with a trailing "/".
std::vector<std::string> held_entry_names(const HeldFolder& folder, const std::filesystem::path& inner, size_t limit);
// Whether the entry is a plain file with the extension "json" exactly.
bool is_json_file_entry(const FolderEntry& entry);

// The readable entries of a folder in the order the file system lists them;
// empty when the folder cannot be listed.
std::vector<std::filesystem::directory_entry> list_folder_entries(const std::filesystem::path& folder);

// An entry's file name as text, invalid UTF-8 replaced by U+FFFD.
std::string entry_name_text(const std::filesystem::path& path);

// At most `limit` entry names in listing order, a folder's with a trailing "/".
std::vector<std::string> list_folder_entry_names(const std::filesystem::path& folder, size_t limit);

// Whether the entry is a regular file (links followed) with the extension
// "json" exactly: an upper-case extension does not count.
bool is_json_file_entry(const std::filesystem::directory_entry& entry);

}  // namespace zarvo
