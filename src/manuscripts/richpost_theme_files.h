// The theme store folder's files ("<content root>/themes"): the readers that
// turn definition files, legacy registries and manifest snapshots into themes,
// the JSON forms written for a theme, the scan of the store and the lookups of
// a theme's master and layout-tokens files. Readers never fail: anything
// unreadable or of the wrong shape is no theme.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "manuscripts/richpost_theme_record.h"

namespace zarvo {

// Theme JSON files larger than this are not read.
inline constexpr std::uintmax_t kMaxRichpostThemeFileBytes = 1024 * 1024;

// A theme JSON file (a regular file, not a link, of at most 1 MiB), else `fallback`.
Json read_theme_json(const std::filesystem::path& file, Json fallback);
// A definition object or array as a theme: id and label must not be blank,
// a blank source becomes "custom".
std::optional<RichpostThemeSpec> accept_richpost_theme(const Json& value);
// A legacy registry item: the same, but its source is always "custom".
std::optional<RichpostThemeSpec> richpost_theme_from_registry_item(const Json& value);

std::optional<RichpostThemeSpec> read_richpost_theme_file(const std::filesystem::path& file);
std::vector<RichpostThemeSpec> read_richpost_theme_registry(const std::filesystem::path& file);

Json richpost_theme_index_entry(const RichpostThemeSpec& theme);
Json richpost_theme_view(const RichpostThemeSpec& theme);
// The themes a package may use, as theme views: the store's, with the
// manifest's snapshot added (and the list re-sorted) when its id is new.
Json richpost_theme_catalog(const std::filesystem::path& package_dir, const Json& manifest);

// "<slug>.json" of the folder's name, then "theme.json", then the first
// ".json" file of the folder that reads as a theme.
std::optional<std::filesystem::path> find_theme_definition_file(const std::filesystem::path& theme_dir);
// Every readable theme of the store of `path`, by label then id.
std::vector<RichpostThemeSpec> scan_richpost_theme_store(const std::filesystem::path& path);
void sort_richpost_themes(std::vector<RichpostThemeSpec>& themes);

std::optional<std::filesystem::path> existing_theme_master_path(const std::filesystem::path& path,
                                                                const RichpostThemeSpec& theme,
                                                                std::string_view master_name);
std::optional<std::filesystem::path> existing_theme_layout_tokens_path(const std::filesystem::path& path,
                                                                       const RichpostThemeSpec& theme);

}  // namespace zarvo
