// A database file beneath a held folder, named so that SQLite reaches it,
// its log and its shared-memory file through the folder's descriptor: the
// folder is never looked up by its path again, and the files in it are
// opened with no link followed (SQLite opens every file with O_NOFOLLOW, and
// the SQLite layer opens these names without resolving them first). A link
// planted in place of the folder after it was held changes nothing; one in
// place of the database file is refused by the open.
//
// Each folder (by device and inode) is held under one descriptor of its own
// while any connection on a file in it lives, so the name is the same for
// every open of the file meanwhile, and valid while a connection opens its
// log or shared memory by it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// The name the SQLite layer opens `file` (one plain name) beneath a held
// folder by, and what keeps that name's descriptor open: a connection on the
// name holds it for as long as it lives (open_database_beneath and its kin).
struct HeldDatabaseName {
  std::filesystem::path name;
  std::shared_ptr<const void> folder;
};
Result<HeldDatabaseName> database_file_beneath(const HeldFolder& folder, std::string_view file);

// Whether `path` is a name from `database_file_beneath` (opened by the SQLite
// layer as it stands, never resolved).
bool is_held_database_name(const std::filesystem::path& path);

// What keeps the folder of a name from `database_file_beneath` open, while
// any connection on a file in it lives; none once none does (the name may
// then lead elsewhere).
std::shared_ptr<const void> held_database_folder_of(const std::filesystem::path& name);

// The folders held now for database files that lie inside `folder` (by the
// path they were known by), as the name prefixes of their files.
std::vector<std::string> held_database_prefixes_inside(const std::filesystem::path& folder);

// What the person is shown for a database name: the folder's known path and
// the file's name; any other path as it is.
std::filesystem::path shown_database_path(const std::filesystem::path& path);

}  // namespace zarvo
