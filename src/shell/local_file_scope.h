// The local files the window may load through "zarvo-asset://asset/": only
// in the chosen workspace or below the folders of the scope, judged where
// the file is opened (so a symlink or ".." cannot lead out), and never the
// store, a key or the sign-in files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "file_refs/opened_files.h"

namespace zarvo {

struct AppState;

// The user's folders the scope patterns name.
struct ScopeFolders {
  std::filesystem::path home;
  std::filesystem::path app_config;  // the app's own folder in the config home ("com.zarvo.zarvo")
  std::filesystem::path local_data;  // the local application data folder
  std::filesystem::path documents;
  std::filesystem::path downloads;
  std::filesystem::path pictures;
  std::filesystem::path desktop;
};

// Folders from HOME and the XDG variables ("user-dirs.dirs" for the special
// folders, else their usual names in the home folder).
ScopeFolders scope_folders_from_environment();

// The scope patterns with the folders filled in ("**": any folder levels,
// "*": any run of characters within one name).
std::vector<std::string> local_file_scope_patterns(const ScopeFolders& folders);

bool path_matches_scope_pattern(std::string_view path, std::string_view pattern);

// Whether an already resolved real path lies below the scope's folders (the
// refused names are not judged here).
bool is_in_local_file_scope(const ScopeFolders& folders, const std::filesystem::path& real);

// The real path of the file the URL path names, or the refusal text.
Result<std::filesystem::path> resolve_scoped_local_file(const ScopeFolders& folders, std::string_view url_path);

// The file an asset address's path names, opened once and judged by what
// was opened, so the bytes served are the file judged. With the state: a
// path below the active space's root opened beneath the held root, each
// part with no link followed; any other path walked one part at a time, a
// link met in the workspace refused (the agent's commands may have left it
// there; a person's own link elsewhere is followed). The opened file is
// served only where the file door admits it (`check_confined_name`): the
// workspace chosen now (its base folder, each space beneath it) or the
// scope the program installed there, never the store, a key or a sign-in
// file. Before the state is built: only the scope's folders, the real path
// opened with no link followed. NotFound for a missing file or one that is
// no regular file, Refused otherwise.
Result<OpenedFile> open_window_asset(AppState* state, const ScopeFolders& folders, std::string_view url_path);

// A "Range: bytes=..." request against a file of `size` bytes.
struct ByteRange {
  uint64_t first = 0;
  uint64_t length = 0;
};
// Unset for no or an unsupported header; an error for an unsatisfiable range.
Result<std::optional<ByteRange>> parse_byte_range(std::string_view header, uint64_t size);

}  // namespace zarvo
