// The theme record's readers, the default theme and a package's theme.
#include "manuscripts/richpost_themes.h"

#include "helpers/json_members.h"
#include "manuscripts/richpost_theme_files.h"

namespace zarvo {

template struct Codec<RichpostZoneFrame>;
template struct Codec<RichpostThemeSpec>;

namespace {

constexpr const char* kDefaultFontStack = R"("PingFang SC","Hiragino Sans GB","Microsoft YaHei",sans-serif)";

}  // namespace

RichpostThemeSpec default_richpost_theme() {
  RichpostThemeSpec t;
  t.id = "default";
  t.label = "默认主题";
  t.shell_bg = "linear-gradient(180deg,#fff8ef 0%,#f5ede1 100%)";
  t.preview_card_bg = "rgba(255,255,255,.82)";
  t.preview_card_border = "rgba(34,24,18,.08)";
  t.preview_card_shadow = "0 18px 48px rgba(88,59,36,.08)";
  t.page_bg = "#ffffff";
  t.surface_bg = "#ffffff";
  t.surface_border = "rgba(34,24,18,.08)";
  t.surface_shadow = "0 14px 34px rgba(17,17,17,.06)";
  t.surface_radius = "0px";
  t.image_radius = "0px";
  t.heading_color = "#111111";
  t.body_color = "#111111";
  t.text = "#111111";
  t.muted = "#6b625a";
  t.accent = "#111111";
  t.heading_font = kDefaultFontStack;
  t.body_font = kDefaultFontStack;
  t.cover_frame = {0.12, 0.18, 0.76, 0.58};
  t.body_frame = {0.08, 0.1, 0.84, 0.78};
  t.ending_frame = {0.12, 0.24, 0.76, 0.48};
  t.source = "default";
  return t;
}

Result<RichpostThemeSpec> deserialize_richpost_theme_spec(const Json& value) {
  return read_record_value<RichpostThemeSpec>(value);
}

std::optional<size_t> richpost_theme_spec_field_index(std::string_view key) {
  size_t index = record_field_index<RichpostThemeSpec>(key);
  if (index >= record_field_count<RichpostThemeSpec>()) return std::nullopt;
  return index;
}

Result<RichpostZoneFrame> read_richpost_zone_frame(const Json& value) {
  return read_record_value<RichpostZoneFrame>(value);
}

Json richpost_zone_frame_to_value(const RichpostZoneFrame& frame) { return record_to_value(frame); }

Json richpost_theme_spec_to_value(const RichpostThemeSpec& theme) { return record_to_value(theme); }

std::optional<RichpostThemeSpec> theme_from_package_snapshot(const Json& manifest) {
  const Json* snapshot = find_member(manifest, "richpostThemeSnapshot");
  if (snapshot == nullptr) return std::nullopt;
  return accept_richpost_theme(*snapshot);
}

RichpostThemeSpec resolve_package_richpost_theme(const std::filesystem::path& package_dir, const Json& manifest) {
  if (auto id = json_non_empty_string(manifest, "richpostThemeId")) {
    for (RichpostThemeSpec& theme : list_richpost_themes(package_dir)) {
      if (theme.id == *id) return theme;
    }
  }
  if (auto snapshot = theme_from_package_snapshot(manifest)) return std::move(*snapshot);
  return default_richpost_theme();
}

}  // namespace zarvo
