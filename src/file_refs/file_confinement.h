// Where resolved file references may lead: under the active workspace base
// (and the active space's root) or inside the window's local-file scope,
// judged on the real path so links and ".." cannot lead out; the store and
// the sign-in and key files never. The scope belongs to the shell, so the
// program hands its test in at start-up; without it only the workspace counts.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "file_refs/opened_files.h"

namespace zarvo {

struct AppState;

// Whether a real (resolved) path lies inside the window's local-file scope.
using LocalFileScopeCheck = std::function<bool(const std::filesystem::path& real_path)>;
void install_local_file_scope_check(LocalFileScopeCheck check);

// The refusal every file channel answers for a path outside.
inline constexpr const char* kOutsideAllowedFolders = "路径超出允许的目录";

// The file `path` leads to, opened once where the confinement admits it:
// the name is judged on its real path, that real path is opened with no
// link followed on the way, and the opened file is judged again where it
// lies, so a folder on the path swapped for a link meanwhile leads nowhere
// else. What reads, copies, uploads or inlines a named file reads this
// descriptor, never the name again. Refused (kOutsideAllowedFolders)
// outside, for a link met on the way or for anything but a regular file;
// NotFound ("文件不存在: …") for a missing one.
Result<OpenedFile> open_confined_file(AppState& state, const std::filesystem::path& path);

// Whether the confinement admits where `path` leads (a folder too), for a
// path only shown, handed to the desktop to show, or kept as a record's
// reference: it answers no path, and what reads the file later opens it
// through `open_confined_file`.
Status check_confined_name(AppState& state, const std::filesystem::path& path);

// Whether a real (resolved) path lies in the workspace: the base folder or
// the active space's root.
bool real_path_in_workspace(AppState& state, const std::filesystem::path& real_path);

// A path a caller outside the window hands in: taken only inside the
// workspace (the base folder and the active space's root), never in the
// data folder, never the store, a key or sign-in file or the daemon's token,
// whatever the window's scope admits; `extra` are further folders the user
// chose in the window (a registered document folder). The refusal names the
// path and says why, in the window's words. It answers early, before any
// work; what reads the file opens it through `open_outside_caller_file` or
// `open_caller_named_file`.
Status check_outside_caller_name(AppState& state, const std::filesystem::path& path,
                                 const std::vector<std::filesystem::path>& extra = {});
// The allowed folder (of the workspace, or of `extra`) the real path `real`
// of the path a caller named lies in, or the refusal that names `named`.
Result<std::filesystem::path> outside_caller_folder_of(AppState& state, const std::filesystem::path& named,
                                                       const std::filesystem::path& real,
                                                       const std::vector<std::filesystem::path>& extra);
// The same check for a media address a caller outside the window hands in: a
// local path or a "file://" (or "zarvo-asset://") address is confined, an
// address on the web or a data address passes.
Status confine_outside_caller_media(AppState& state, std::string_view address,
                                    const std::vector<std::filesystem::path>& extra = {});

}  // namespace zarvo
