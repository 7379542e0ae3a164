// The small readers of a manuscript package's files: its recognised kind,
// the bindings' publishing targets, the asset entries and their media kinds,
// the editor assets made from them, the theme master entries, and the script
// approval of a video package.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// "post" or "article" for a package folder whose manifest names one of them
// (packageKind, else kind, trimmed and lower-cased); none for any other kind.
std::optional<std::string> recognised_package_kind(const std::filesystem::path& folder);

// Bindings that are no object become the default document; then the target
// entry of `platform` gets `variant_path` (and "draft" when it has no
// status), or a new entry is appended.
void upsert_variant_target(Json& bindings, std::string_view platform, std::string_view variant_path);

// The first of absolutePath, mediaPath, previewUrl, relativePath, src that
// is non-blank text, trimmed.
std::optional<std::string> asset_path_text(const Json& asset);
// "video", "audio" or "image" from a MIME type, then a file extension;
// "video" when neither decides.
std::string media_kind_of(const std::optional<std::string>& mime_type, const std::optional<std::string>& path);
// Appends the trimmed text unless it is blank or already listed.
void push_unique_trimmed(std::vector<std::string>& list, const std::optional<std::string>& text);
// The project's assets by their text id; a later one replaces an earlier.
std::map<std::string, Json> index_assets_by_id(const Json& project);
// {"id", "file", "fileUrl", "updatedAt"} per master name, in order, for the
// master files of a theme's "masters" folder, looked at beneath the theme
// store held (`themes`): a link in a master's place is no master file.
Json theme_master_entries(const std::filesystem::path& package_dir, const HeldFolder& themes, std::string_view theme_id,
                          const std::vector<std::string>& names);

// One entry of "assets.json" as an editor asset; `make_id` gives the id of an
// entry without assetId (by default "asset-<ms>").
Json editor_asset_from_entry(const Json& entry);
Json editor_asset_from_entry(const Json& entry, const std::string& default_id);

// The record of a script nobody confirmed: pending, no times, the source
// when it is not blank.
Json pending_script_approval(std::string_view source);
// {"body": the entry file's text (empty when unreadable), "approval": the
// manifest's videoAi.scriptApproval as stored, else the pending record}.
Json read_package_script_state(const std::filesystem::path& package_dir, const Json& manifest);

// The entry file's text, read only as a regular file beneath the package
// folder held, no link on its way followed, and at most 64 MiB; none
// otherwise.
std::optional<std::string> read_package_entry_text(const std::filesystem::path& package_dir, const Json& manifest);
// The same for any file of the package.
std::optional<std::string> read_package_file_text(const std::filesystem::path& package_dir,
                                                  const std::filesystem::path& file);

// The package's manifest read beneath the package folder held, opened with
// no link followed, bounded and without blocking: an empty object when it is
// missing, no JSON, no UTF-8 or too large; a link in its place refused with
// its reason.
Result<Json> read_held_package_manifest(const HeldFolder& package);
// The package's entry (the manifest's "entry" when it is a safe relative
// path, else "content.md") read the same way, every folder on its way
// included: empty when it is missing or does not read as UTF-8 text; a link
// in its place or on its way refused with its reason.
Result<std::string> read_held_package_entry(const HeldFolder& package, const Json& manifest);

}  // namespace zarvo

#include "core/result.h"

namespace zarvo {

// A package JSON file that may be missing: none when it is absent, its value
// when it parses, and "<name> cannot be read: <reason>" when it exists but
// cannot be read or parsed, so that nothing replaces it. It is read beneath
// its folder held, with no link followed: a link in its place cannot be read.
Result<std::optional<Json>> read_existing_package_json(const std::filesystem::path& path);

}  // namespace zarvo
