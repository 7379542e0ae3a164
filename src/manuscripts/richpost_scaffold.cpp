#include "manuscripts/richpost_scaffold.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/richpost_css_vars.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/richpost_slug.h"
#include "manuscripts/richpost_theme_files.h"
#include "manuscripts/richpost_theme_store.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoles[] = {"cover", "body", "ending"};
// A master larger than this is no master the user keeps.
constexpr uint64_t kMaxRichpostMasterBytes = 16 * 1024 * 1024;
constexpr const char* kStageRule = ".rb-page-host .rb-stage {\n  position: relative;\n  width: 100%;\n  height: 100%;";

const RichpostZoneFrame& frame_of(const RichpostThemeSpec& theme, std::string_view role) {
  if (role == "cover") return theme.cover_frame;
  if (role == "ending") return theme.ending_frame;
  return theme.body_frame;
}

Json role_vars(const fs::path& package_dir, const RichpostThemeSpec& theme, std::string_view role) {
  const RichpostZoneFrame& f = frame_of(theme, role);
  Json vars = {{"--rb-frame-left", richpost_frame_percent(f.x)},
               {"--rb-frame-top", richpost_frame_percent(f.y)},
               {"--rb-frame-width", richpost_frame_percent(f.w)},
               {"--rb-frame-height", richpost_frame_percent(f.h)}};
  Json background = richpost_role_background_css_vars(package_dir, theme, role);
  for (const auto& [key, value] : background.items()) vars[key] = value;
  return vars;
}

bool flag(const Json& manifest, std::string_view key) { return json_bool_member(manifest, key).value_or(false); }

// Saved tokens whose three roles each carry the four frame variables.
bool tokens_complete(const Json& tokens) {
  const Json* roles = find_member(tokens, "roleCssVars");
  if (roles == nullptr || !roles->is_object()) return false;
  for (const char* role : kRoles) {
    const Json* entry = find_member(*roles, role);
    if (entry == nullptr || !entry->is_object()) return false;
    for (const char* key : {"--rb-frame-left", "--rb-frame-top", "--rb-frame-width", "--rb-frame-height"}) {
      if (!entry->contains(key)) return false;
    }
  }
  return true;
}

// Writes `text` beneath `folder` unless the regular file there already holds
// exactly these bytes: a save brings the scaffold up to date without
// rewriting (and syncing) files that are current, and a file a user removed
// or changed is written again. A link there is refused by the read, never
// written through.
Status write_unless_current(const HeldFolder& folder, const fs::path& inner, std::string_view text) {
  if (auto info = folder.entry(inner); info && S_ISREG(info->st_mode) && info->st_size == off_t(text.size())) {
    ZARVO_TRY_ASSIGN(std::optional<std::string> held, folder.read_file(inner, text.size()));
    if (held && *held == text) return ok_status();
  }
  return folder.write_file(inner, text);
}

// A theme JSON file beneath `folder` (a regular file, not a link, of at most
// 1 MiB) parsed, else `fallback`.
Json read_held_theme_json(const HeldFolder& folder, const fs::path& inner, Json fallback) {
  if (!folder.is_file(inner)) return fallback;
  auto text = folder.read_file(inner, kMaxRichpostThemeFileBytes);
  if (!text.ok() || !*text) return fallback;
  std::optional<Json> value = parse_json_value(**text);
  return value ? std::move(*value) : fallback;
}

// A package's master as text; none when it is missing, no regular file or no UTF-8.
std::optional<std::string> read_held_master(const HeldFolder& package, const fs::path& inner) {
  auto text = package.read_file(inner, kMaxRichpostMasterBytes);
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return std::nullopt;
  return std::move(**text);
}

Status copy_theme_file(const HeldFolder& store, const fs::path& inner, const HeldFolder& package, const fs::path& to) {
  ThemeCopyBudget budget;
  return copy_file_if_exists(store, inner, package, to, budget);
}

}  // namespace

const std::string& default_richpost_master_scaffold() {
  static const std::string text =
      "<!--\n"
      "Zarvo richpost master scaffold.\n"
      "- 保留 zone 占位符，不要把正文直接写进母版\n"
      "- 背景层使用 rb-zone-background，默认位于文字下方\n"
      "- 真实文字区域由 --rb-frame-left / top / width / height 控制\n"
      "- 可以自由增加容器、遮罩、装饰，但不要删掉 title/body/media/footer 区\n"
      "-->\n"
      "<style>\n"
      ".rb-page-host .rb-stage {\n"
      "  position: relative;\n"
      "  width: 100%;\n"
      "  height: 100%;\n"
      "  min-height: 100%;\n"
      "}\n"
      ".rb-page-host .rb-zone-background,\n"
      ".rb-page-host .rb-zone-overlay,\n"
      ".rb-page-host .rb-zone-decoration {\n"
      "  position: absolute;\n"
      "  inset: 0;\n"
      "}\n"
      ".rb-page-host .rb-zone-background {\n"
      "  background-image: var(--rb-background-image, none);\n"
      "  background-position: center;\n"
      "  background-repeat: no-repeat;\n"
      "  background-size: cover;\n"
      "}\n"
      ".rb-page-host .rb-zone-background .page-asset,\n"
      ".rb-page-host .rb-zone-background img {\n"
      "  width: 100%;\n"
      "  height: 100%;\n"
      "}\n"
      ".rb-page-host .rb-zone-background img {\n"
      "  object-fit: cover;\n"
      "}\n"
      ".rb-page-host .rb-stage-frame {\n"
      "  position: absolute;\n"
      "  left: var(--rb-frame-left, 8%);\n"
      "  top: var(--rb-frame-top, 10%);\n"
      "  width: var(--rb-frame-width, 84%);\n"
      "  height: var(--rb-frame-height, 78%);\n"
      "  z-index: 2;\n"
      "  display: flex;\n"
      "  flex-direction: column;\n"
      "  gap: var(--rb-zone-gap);\n"
      "  align-items: flex-start;\n"
      "  justify-content: flex-start;\n"
      "  overflow: hidden;\n"
      "}\n"
      ".rb-page-host .rb-zone-title,\n"
      ".rb-page-host .rb-zone-body,\n"
      ".rb-page-host .rb-zone-media,\n"
      ".rb-page-host .rb-zone-footer {\n"
      "  width: 100%;\n"
      "  max-width: 100%;\n"
      "}\n"
      ".rb-page-host .rb-zone-media .page-asset img {\n"
      "  object-fit: cover;\n"
      "}\n"
      "</style>\n"
      "<div class=\"rb-stage\">\n"
      "  <div class=\"rb-zone rb-zone-background\">{{zone:background}}</div>\n"
      "  <div class=\"rb-zone rb-zone-overlay\">{{zone:overlay}}</div>\n"
      "  <div class=\"rb-zone rb-zone-decoration\">{{zone:decoration}}</div>\n"
      "  <div class=\"rb-stage-frame\" data-zone-frame=\"content\">\n"
      "    <header class=\"rb-zone rb-zone-title\">{{zone:title}}</header>\n"
      "    <main class=\"rb-zone rb-zone-body\">{{zone:body}}</main>\n"
      "    <div class=\"rb-zone rb-zone-media\">{{zone:media}}</div>\n"
      "    <footer class=\"rb-zone rb-zone-footer\">{{zone:footer}}</footer>\n"
      "  </div>\n"
      "</div>";
  return text;
}

bool richpost_master_is_current(std::string_view text) {
  auto has = [&](std::string_view piece) { return text.find(piece) != std::string_view::npos; };
  return has("data-zone-frame=\"content\"") && has("--rb-frame-left") && !has("min-height: var(--rb-frame-height") &&
         has(kStageRule) && !has("rb-stage-stack");
}

std::string richpost_frame_percent(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f%%", value * 100);
  return buf;
}

Json generate_richpost_theme_tokens(const fs::path& package_dir, const RichpostThemeSpec& t) {
  Json css = {
      {"--rb-shell-bg", t.shell_bg},
      {"--rb-preview-card-bg", t.preview_card_bg},
      {"--rb-preview-card-border", t.preview_card_border},
      {"--rb-preview-card-shadow", t.preview_card_shadow},
      {"--rb-page-bg", t.page_bg},
      {"--rb-surface-bg", t.surface_bg},
      {"--rb-surface-border", t.surface_border},
      {"--rb-surface-shadow", t.surface_shadow},
      {"--rb-surface-radius", t.surface_radius},
      {"--rb-image-radius", t.image_radius},
      {"--rb-heading-text", t.heading_color},
      {"--rb-body-text", t.body_color},
      {"--rb-text", t.text},
      {"--rb-muted", t.muted},
      {"--rb-accent", t.accent},
      {"--rb-heading-font", t.heading_font},
      {"--rb-body-font", t.body_font},
      {"--rb-page-padding", "clamp(18px, 3.6vw, 32px)"},
      {"--rb-zone-gap", "14px"},
      {"--rb-body-font-size", "calc(clamp(17px, 3.2vw, 34px) * var(--rb-font-scale))"},
      {"--rb-body-line-height", "1.92"},
      {"--rb-heading-h1-size", "calc(clamp(28px, 5.4vw, 58px) * var(--rb-font-scale))"},
      {"--rb-heading-h2-size", "calc(clamp(24px, 4.5vw, 48px) * var(--rb-font-scale))"},
      {"--rb-heading-h3-size", "calc(clamp(21px, 3.8vw, 40px) * var(--rb-font-scale))"},
      {"--rb-heading-h4-size", "calc(clamp(18px, 3.2vw, 34px) * var(--rb-font-scale))"},
      {"--rb-heading-h5-size", "calc(clamp(17px, 2.7vw, 28px) * var(--rb-font-scale))"},
      {"--rb-heading-h6-size", "calc(clamp(16px, 2.4vw, 24px) * var(--rb-font-scale))"},
      {"--rb-content-max-width", "100%"},
      {"--rb-title-max-width", "100%"},
      {"--rb-strong-weight", "700"},
      {"--rb-link-decoration", "underline"},
  };
  Json roles = Json::object();
  for (const char* role : kRoles) roles[role] = role_vars(package_dir, t, role);
  return Json{{"version", 1}, {"themeId", t.id}, {"cssVars", css}, {"roleCssVars", roles}};
}

Json merge_saved_richpost_tokens(const fs::path& package_dir, const RichpostThemeSpec& theme, const Json& saved) {
  Json tokens = generate_richpost_theme_tokens(package_dir, theme);
  const Json generated_roles = tokens["roleCssVars"];
  if (const Json* css = find_member(saved, "cssVars")) merge_css_vars(tokens["cssVars"], *css);
  if (const Json* roles = find_member(saved, "roleCssVars"); roles != nullptr && roles->is_object()) {
    for (const auto& [key, value] : roles->items()) {
      auto slug = slugify(key);
      if (!slug) continue;
      Json& entry = tokens["roleCssVars"][*slug];
      if (!entry.is_object()) entry = Json::object();
      merge_css_vars(entry, value);
    }
  }
  for (const char* role : kRoles) {
    Json& entry = tokens["roleCssVars"][role];
    if (!entry.is_object()) entry = Json::object();
    for (const auto& [key, value] : generated_roles[role].items()) {
      if (key.rfind("--rb-frame-", 0) == 0 || key == "--rb-background-image") entry[key] = value;
    }
  }
  tokens["themeId"] = theme.id;
  tokens["version"] = 1;
  return tokens;
}

Result<Json> ensure_richpost_scaffold(const fs::path& package_dir, const Json& manifest) {
  // A link in place of the theme store, or of a folder the store's upkeep
  // writes, refuses the scaffold before anything is written; the upkeep's
  // other failures are the listing's, as they always were.
  if (Status kept = keep_richpost_theme_store(package_dir); failed_with(kept, ErrorKind::Refused))
    return std::move(kept).take_error();
  RichpostThemeSpec theme = resolve_package_richpost_theme(package_dir, manifest);
  ZARVO_TRY_ASSIGN(HeldFolder package, held_package_folder(package_dir));
  ZARVO_TRY_ASSIGN(HeldFolder store, held_richpost_theme_store(package_dir, true));
  const fs::path theme_folder = theme_folder_slug(theme.id);
  const fs::path tokens_file = "layout.tokens.json";
  const fs::path theme_tokens = theme_folder / "layout.tokens.json";
  Json tokens;
  if (store.is_file(theme_tokens)) {
    if (auto copied = copy_theme_file(store, theme_tokens, package, tokens_file); !copied.ok())
      return std::move(copied).take_error();
    Json read = read_held_theme_json(store, theme_tokens, Json());
    tokens = read.is_null() ? generate_richpost_theme_tokens(package_dir, theme)
                            : merge_saved_richpost_tokens(package_dir, theme, read);
  } else {
    Json saved = read_held_theme_json(package, tokens_file, Json::object());
    if (flag(manifest, "richpostTokensCustomized") && tokens_complete(saved)) {
      tokens = merge_saved_richpost_tokens(package_dir, theme, saved);
    } else {
      tokens = generate_richpost_theme_tokens(package_dir, theme);
      if (auto s = write_unless_current(package, tokens_file, json_pretty_text(tokens)); !s.ok())
        return std::move(s).take_error();
    }
  }
  // "masters" made beneath the package, a link in its place refused.
  ZARVO_TRY_STATUS(package.make_folders("masters"));
  for (const char* role : kRoles) {
    const fs::path name = std::string(role) + ".master.html";
    const fs::path target = fs::path("masters") / name;
    if (const fs::path theme_master = theme_folder / "masters" / name; store.is_file(theme_master)) {
      if (auto s = copy_theme_file(store, theme_master, package, target); !s.ok()) return std::move(s).take_error();
      continue;
    }
    if (flag(manifest, "richpostMastersCustomized")) {
      if (auto text = read_held_master(package, target); text && richpost_master_is_current(*text)) continue;
    }
    if (auto s = write_unless_current(package, target, default_richpost_master_scaffold()); !s.ok()) {
      return std::move(s).take_error();
    }
  }
  return tokens;
}

}  // namespace zarvo
