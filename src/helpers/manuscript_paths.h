// Where manuscript files live: paths from the front end or the model confined
// to the manuscripts root, the files of a manuscript package, and the
// rich-post theme folders beside "manuscripts".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// An absolute path inside the manuscripts root `root` (not created), or
// "Path is outside manuscripts root". Symbolic links that lead out of the
// root are refused too. (The active space's root is handed in by
// resolve_manuscript_path in app_state/workspace.h.)
Result<std::filesystem::path> resolve_path_under_manuscripts_root(const std::filesystem::path& root,
                                                                  std::string_view path);

// The most of a package's manifest read: past it the package has no kind.
inline constexpr uint64_t kPackageManifestBytes = uint64_t{4} << 20;

// The folder a package's own files are read beneath. An opened folder's own
// name ("/proc/self/fd/<n>[/…]", as the package's opener hands it out) is
// that descriptor, what follows it opened beneath with no link followed; any
// other name is held as `hold_folder_for_reads` holds it (its parent by its
// real path, the folder beneath with no link followed). Holds nothing where
// that fails.
HeldFolder package_folder_for_reads(const std::filesystem::path& folder);

// A folder holding a regular file "manifest.json" (a link there is none).
bool has_package_manifest(const HeldFolder& package);
bool has_package_manifest(const std::filesystem::path& folder);
// The manifest's "packageKind" (else "kind"), trimmed and lower-cased; read
// beneath the package held, no link followed, at most kPackageManifestBytes.
std::optional<std::string> read_package_kind(const HeldFolder& package);
std::optional<std::string> read_package_kind(const std::filesystem::path& folder);
// The kind a package's manifest names ("packageKind", else "kind"), trimmed
// and lowered; none when it names none.
std::optional<std::string> manifest_package_kind(const Json& manifest);
// The manifest's "entry" when it is a safe relative path, else "content.md".
std::filesystem::path package_entry_path(const std::filesystem::path& folder, const Json* manifest);
std::filesystem::path package_master_html_path(const std::filesystem::path& folder, std::string_view name);
std::filesystem::path package_page_html_path(const std::filesystem::path& folder, std::string_view name);

// The folder that holds "manuscripts" above `path` (normally the workspace
// root); the theme folders hang under it.
std::filesystem::path find_manuscripts_root(const std::filesystem::path& path);

// Theme ids and master names are single file names: one that is empty, "."
// or "..", or holds a separator, is reduced to a safe single name first.
std::filesystem::path richpost_theme_index_path(const std::filesystem::path& path);
std::filesystem::path richpost_themes_registry_path(const std::filesystem::path& path);
std::filesystem::path richpost_theme_template_path(const std::filesystem::path& path);
std::filesystem::path richpost_theme_dir(const std::filesystem::path& path, std::string_view theme_id);
std::filesystem::path richpost_theme_file_path(const std::filesystem::path& path, std::string_view theme_id);
std::filesystem::path richpost_theme_assets_dir(const std::filesystem::path& path, std::string_view theme_id);
std::filesystem::path richpost_theme_masters_dir(const std::filesystem::path& path, std::string_view theme_id);
std::filesystem::path richpost_theme_master_path(const std::filesystem::path& path, std::string_view theme_id,
                                                 std::string_view name);
std::filesystem::path richpost_layout_tokens_path(const std::filesystem::path& path, std::string_view theme_id);

}  // namespace zarvo
