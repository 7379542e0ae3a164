// The rich-post themes a package state names: the built-in default theme,
// the readers and writers of the theme record, and the theme a package
// resolves to: the store's theme named by "richpostThemeId", else the
// manifest's snapshot, else the default.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "manuscripts/richpost_theme_record.h"

namespace zarvo {

RichpostThemeSpec default_richpost_theme();
Result<RichpostThemeSpec> deserialize_richpost_theme_spec(const Json& value);
// 0 for "id" … 26 for "source"; none for any other key.
std::optional<size_t> richpost_theme_spec_field_index(std::string_view key);
Result<RichpostZoneFrame> read_richpost_zone_frame(const Json& value);
Json richpost_zone_frame_to_value(const RichpostZoneFrame& frame);
Json richpost_theme_spec_to_value(const RichpostThemeSpec& theme);

// The theme store's themes for the workspace of a package, after its upkeep
// (manuscripts/richpost_theme_store.cpp); none for an empty path.
std::vector<RichpostThemeSpec> list_richpost_themes(const std::filesystem::path& package_dir);
// The manifest's "richpostThemeSnapshot" when it reads as a theme with a
// non-blank id and label (a blank source becomes "custom").
std::optional<RichpostThemeSpec> theme_from_package_snapshot(const Json& manifest);
RichpostThemeSpec resolve_package_richpost_theme(const std::filesystem::path& package_dir, const Json& manifest);

}  // namespace zarvo
