// The theme store's files read beneath their folders held, with no link followed.
#include "manuscripts/richpost_theme_files.h"

#include <sys/stat.h>

#include <algorithm>

#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/richpost_slug.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A regular file itself, not a link to one, looked at beneath its folder held.
bool is_file_entry(const fs::path& path) {
  std::optional<struct stat> info = held_entry_at(path);
  return info && S_ISREG(info->st_mode);
}

// The entries of the folder `path` held, links as links; none when it cannot be listed.
std::vector<FolderEntry> held_folder_entries(const fs::path& path) {
  Result<HeldFolder> folder = held_package_folder(path);
  if (!folder.ok()) return {};
  Result<std::vector<FolderEntry>> entries = folder->entries();
  return entries.ok() ? std::move(entries).value() : std::vector<FolderEntry>();
}

std::optional<RichpostThemeSpec> read_theme_value(const Json& value) {
  if (!value.is_object() && !value.is_array()) return std::nullopt;
  auto theme = deserialize_richpost_theme_spec(value);
  if (!theme.ok()) return std::nullopt;
  return std::move(theme).value();
}

bool has_names(const RichpostThemeSpec& theme) { return !is_blank(theme.id) && !is_blank(theme.label); }

}  // namespace

Json read_theme_json(const fs::path& file, Json fallback) {
  Result<std::optional<std::string>> text = read_held_file_at(file, kMaxRichpostThemeFileBytes);
  if (!text.ok() || !*text) return fallback;
  std::optional<Json> value = parse_json_value(**text);
  return value ? std::move(*value) : std::move(fallback);
}

std::optional<RichpostThemeSpec> accept_richpost_theme(const Json& value) {
  auto theme = read_theme_value(value);
  if (!theme || !has_names(*theme)) return std::nullopt;
  if (is_blank(theme->source)) theme->source = "custom";
  return theme;
}

std::optional<RichpostThemeSpec> richpost_theme_from_registry_item(const Json& value) {
  auto theme = read_theme_value(value);
  if (!theme) return std::nullopt;
  theme->source = "custom";
  if (!has_names(*theme)) return std::nullopt;
  return theme;
}

std::optional<RichpostThemeSpec> read_richpost_theme_file(const fs::path& file) {
  return accept_richpost_theme(read_theme_json(file, Json()));
}

std::vector<RichpostThemeSpec> read_richpost_theme_registry(const fs::path& file) {
  Json registry = read_theme_json(file, Json{{"items", Json::array()}});
  std::vector<RichpostThemeSpec> themes;
  const Json* items = find_member(registry, "items");
  if (items == nullptr || !items->is_array()) return themes;
  for (const Json& item : *items) {
    if (auto theme = richpost_theme_from_registry_item(item)) themes.push_back(std::move(*theme));
  }
  return themes;
}

Json richpost_theme_catalog(const fs::path& package_dir, const Json& manifest) {
  std::vector<RichpostThemeSpec> themes = list_richpost_themes(package_dir);
  if (auto snapshot = theme_from_package_snapshot(manifest)) {
    bool listed =
        std::any_of(themes.begin(), themes.end(), [&](const RichpostThemeSpec& t) { return t.id == snapshot->id; });
    if (!listed) {
      themes.push_back(std::move(*snapshot));
      sort_richpost_themes(themes);
    }
  }
  Json catalog = Json::array();
  for (const RichpostThemeSpec& theme : themes) catalog.push_back(richpost_theme_view(theme));
  return catalog;
}

Json richpost_theme_index_entry(const RichpostThemeSpec& theme) {
  return Json{{"description", theme.description}, {"id", theme.id}, {"label", theme.label}, {"source", theme.source}};
}

Json richpost_theme_view(const RichpostThemeSpec& t) {
  return Json{
      {"id", t.id},
      {"label", t.label},
      {"description", t.description},
      {"source", t.source},
      {"shellBg", t.shell_bg},
      {"pageBg", t.page_bg},
      {"surfaceBg", t.surface_bg},
      {"surfaceColor", t.surface_bg},
      {"surfaceBorder", t.surface_border},
      {"surfaceShadow", t.surface_shadow},
      {"surfaceRadius", t.surface_radius},
      {"imageRadius", t.image_radius},
      {"previewCardBg", t.preview_card_bg},
      {"previewCardBorder", t.preview_card_border},
      {"previewCardShadow", t.preview_card_shadow},
      {"headingColor", t.heading_color},
      {"bodyColor", t.body_color},
      {"headingFont", t.heading_font},
      {"bodyFont", t.body_font},
      {"textColor", t.text},
      {"mutedColor", t.muted},
      {"accentColor", t.accent},
      {"coverFrame", richpost_zone_frame_to_value(t.cover_frame)},
      {"bodyFrame", richpost_zone_frame_to_value(t.body_frame)},
      {"endingFrame", richpost_zone_frame_to_value(t.ending_frame)},
      {"coverBackgroundPath", t.cover_background_path},
      {"bodyBackgroundPath", t.body_background_path},
      {"endingBackgroundPath", t.ending_background_path},
  };
}

std::optional<fs::path> find_theme_definition_file(const fs::path& theme_dir) {
  std::vector<fs::path> candidates;
  std::string folder_name = theme_dir.filename().string();
  if (is_valid_utf8(folder_name)) candidates.push_back(theme_dir / (theme_folder_slug(folder_name) + ".json"));
  if (candidates.empty() || candidates.front().filename() != "theme.json")
    candidates.push_back(theme_dir / "theme.json");
  for (const fs::path& candidate : candidates) {
    if (is_file_entry(candidate)) return candidate;
  }
  for (const FolderEntry& found : held_folder_entries(theme_dir)) {
    const fs::path entry = theme_dir / found.name;
    if (entry.extension() != ".json" || !S_ISREG(found.info.st_mode)) continue;
    if (read_richpost_theme_file(entry)) return entry;
  }
  return std::nullopt;
}

void sort_richpost_themes(std::vector<RichpostThemeSpec>& themes) {
  std::stable_sort(themes.begin(), themes.end(), [](const RichpostThemeSpec& a, const RichpostThemeSpec& b) {
    return a.label != b.label ? a.label < b.label : a.id < b.id;
  });
}

std::vector<RichpostThemeSpec> scan_richpost_theme_store(const fs::path& path) {
  std::vector<RichpostThemeSpec> themes;
  const fs::path store = richpost_theme_index_path(path).parent_path();
  for (const FolderEntry& found : held_folder_entries(store)) {
    // A link in a theme folder's place is no theme.
    if (!S_ISDIR(found.info.st_mode)) continue;
    auto file = find_theme_definition_file(store / found.name);
    if (!file) continue;
    if (auto theme = read_richpost_theme_file(*file)) themes.push_back(std::move(*theme));
  }
  sort_richpost_themes(themes);
  return themes;
}

std::optional<fs::path> existing_theme_master_path(const fs::path& path, const RichpostThemeSpec& theme,
                                                   std::string_view master_name) {
  auto master = slugify(master_name);
  if (!master) return std::nullopt;
  fs::path file = richpost_theme_master_path(path, theme_folder_slug(theme.id), *master);
  if (!is_file_entry(file)) return std::nullopt;
  return file;
}

std::optional<fs::path> existing_theme_layout_tokens_path(const fs::path& path, const RichpostThemeSpec& theme) {
  fs::path file = richpost_layout_tokens_path(path, theme_folder_slug(theme.id));
  if (!is_file_entry(file)) return std::nullopt;
  return file;
}

}  // namespace zarvo
