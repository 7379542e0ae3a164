#include "manuscripts/richpost_builtin_theme.h"

#include <sys/stat.h>

#include <initializer_list>
#include <optional>
#include <string_view>

#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "json/json_write.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/richpost_theme_files.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kThemeId = "crossroads-mint";

constexpr const char* kLayoutTokens = R"tokens({
  "version": 1,
  "themeId": "crossroads-mint",
  "cssVars": {
    "--rb-page-bg": "#f4f0ea",
    "--rb-shell-bg": "linear-gradient(135deg,#4fa8ea 0%,#4fc9dc 46%,#5dd6be 100%)",
    "--rb-preview-card-bg": "rgba(241,250,250,.88)",
    "--rb-preview-card-border": "rgba(23,62,67,.10)",
    "--rb-preview-card-shadow": "0 22px 56px rgba(34,100,122,.14)",
    "--rb-surface-bg": "rgba(240,249,249,.96)",
    "--rb-surface-border": "rgba(23,62,67,.08)",
    "--rb-surface-shadow": "0 24px 54px rgba(18,86,126,.16)",
    "--rb-surface-radius": "38px",
    "--rb-image-radius": "24px",
    "--rb-heading-text": "#091015",
    "--rb-body-text": "#121a1d",
    "--rb-text": "#121a1d",
    "--rb-muted": "#4d6267",
    "--rb-accent": "#1f7d58",
    "--rb-heading-font": "\"Songti SC\",\"STSong\",\"Source Han Serif SC\",serif",
    "--rb-body-font": "\"PingFang SC\",\"Hiragino Sans GB\",\"Microsoft YaHei\",sans-serif",
    "--rb-page-padding": "clamp(22px, 4vw, 36px)",
    "--rb-zone-gap": "18px",
    "--rb-body-font-size": "calc(clamp(18px, 3.2vw, 34px) * var(--rb-font-scale))",
    "--rb-body-line-height": "1.95",
    "--rb-heading-h1-size": "calc(clamp(34px, 5.9vw, 64px) * var(--rb-font-scale))",
    "--rb-heading-h2-size": "calc(clamp(26px, 4.6vw, 50px) * var(--rb-font-scale))",
    "--rb-heading-h3-size": "calc(clamp(22px, 4vw, 40px) * var(--rb-font-scale))",
    "--rb-content-max-width": "100%",
    "--rb-title-max-width": "100%",
    "--rb-strong-weight": "800",
    "--rb-link-decoration": "underline"
  },
  "roleCssVars": {
    "cover": {
      "--rb-zone-gap": "20px"
    },
    "body": {
      "--rb-zone-gap": "18px"
    },
    "ending": {
      "--rb-zone-gap": "16px"
    }
  }
}
)tokens";

struct MasterLook {
  const char* role;
  const char* title;
  const char* frame_left;
  const char* frame_top;
  const char* frame_width;
  const char* frame_height;
  bool glow;
};

constexpr MasterLook kMasters[] = {
    {"cover", "Crossroads Mint cover master", "15%", "17%", "70%", "58%", true},
    {"body", "Crossroads Mint body master", "14%", "11%", "74%", "79%", true},
    {"ending", "Crossroads Mint ending master", "16%", "28%", "68%", "42%", false},
};

// Joins the pieces in one buffer.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// The card (paper) is drawn around the content frame, a margin wider on
// every side, so whatever frame a theme gives, the page's text stays on it.
std::string paper_box(const MasterLook& m) {
  return join({"left:calc(var(--rb-frame-left, ", m.frame_left, ") - 5%);top:calc(var(--rb-frame-top, ", m.frame_top,
               ") - 3.5%);width:calc(var(--rb-frame-width, ", m.frame_width,
               ") + 10%);height:calc(var(--rb-frame-height, ", m.frame_height, ") + 7%);"});
}

std::string master_text(const MasterLook& m) {
  const std::string paper = paper_box(m);
  std::string css = join({
      ".rb-page-host .rb-stage{position:relative;width:100%;height:100%;overflow:hidden;",
      "background:var(--rb-page-bg,#eef8f8);}\n",
      ".rb-page-host .rb-zone-background,.rb-page-host .rb-zone-overlay,.rb-page-host .rb-zone-decoration{",
      "position:absolute;inset:0;}\n",
      ".rb-page-host .rb-zone-background{z-index:0;background-image:var(--rb-background-image, none);",
      "background-position:center;background-repeat:no-repeat;background-size:cover;}\n",
      ".rb-page-host .rb-zone-overlay{z-index:1;background:linear-gradient(180deg,rgba(255,255,255,.08) 0%,",
      "rgba(255,255,255,0) 60%);pointer-events:none;}\n",
      ".rb-page-host .rb-paper{position:absolute;z-index:2;",
      paper,
      "background:var(--rb-surface-bg);border:1px solid var(--rb-surface-border);",
      "border-radius:var(--rb-surface-radius);box-shadow:var(--rb-surface-shadow);}\n",
      ".rb-page-host .rb-paper-glow{position:absolute;z-index:3;",
      paper,
      "border-radius:var(--rb-surface-radius);background:radial-gradient(120% 60% at 50% 0%,",
      "rgba(255,255,255,.55) 0%,rgba(255,255,255,0) 70%);pointer-events:none;}\n",
      ".rb-page-host .rb-zone-decoration{z-index:3;pointer-events:none;}\n",
      ".rb-page-host .rb-stage-frame{position:absolute;z-index:4;left:var(--rb-frame-left, ",
      m.frame_left,
      ");top:var(--rb-frame-top, ",
      m.frame_top,
      ");width:var(--rb-frame-width, ",
      m.frame_width,
      ");height:var(--rb-frame-height, ",
      m.frame_height,
      ");display:flex;flex-direction:column;gap:var(--rb-zone-gap);}\n",
      ".rb-page-host .rb-zone-title h1,.rb-page-host .rb-zone-title h2{color:var(--rb-heading-text);",
      "font-family:var(--rb-heading-font);}\n",
      ".rb-page-host .rb-zone-title h1::after{content:\"\";display:block;width:48px;height:4px;",
      "margin-top:14px;border-radius:2px;background:var(--rb-accent);}\n",
  });
  return join({
      "<!-- ",
      m.title,
      " -->\n<style>\n",
      css,
      "</style>\n",
      "<div class=\"rb-stage\">\n",
      "  <div class=\"rb-zone rb-zone-background\">{{zone:background}}</div>\n",
      "  <div class=\"rb-zone rb-zone-overlay\">{{zone:overlay}}</div>\n",
      "  <div class=\"rb-paper\"></div>\n",
      m.glow ? "  <div class=\"rb-paper-glow\"></div>\n" : "",
      "  <div class=\"rb-zone rb-zone-decoration\">{{zone:decoration}}</div>\n",
      "  <div class=\"rb-stage-frame\" data-zone-frame=\"content\">\n",
      "    <header class=\"rb-zone rb-zone-title\">{{zone:title}}</header>\n",
      "    <main class=\"rb-zone rb-zone-body\">{{zone:body}}</main>\n",
      "    <div class=\"rb-zone rb-zone-media\">{{zone:media}}</div>\n",
      "    <footer class=\"rb-zone rb-zone-footer\">{{zone:footer}}</footer>\n",
      "  </div>\n</div>\n",
  });
}

struct Artwork {
  const char* name;
  const char* top;
  const char* middle;
  const char* bottom;
  const char* circle;
};

constexpr Artwork kArtworks[] = {
    {"cover", "#4fa8ea", "#4fc9dc", "#5dd6be",
     "<circle cx=\"720\" cy=\"190\" r=\"210\" fill=\"#ffffff\" fill-opacity=\".16\"/>"},
    {"body", "#5ab2ec", "#56cbdc", "#66d8c2",
     "<circle cx=\"120\" cy=\"1080\" r=\"240\" fill=\"#ffffff\" fill-opacity=\".12\"/>"},
    {"ending", "#4fc9dc", "#55d0cc", "#5dd6be",
     "<circle cx=\"448\" cy=\"600\" r=\"330\" fill=\"#ffffff\" fill-opacity=\".14\"/>"},
};

std::string artwork_text(const Artwork& a) {
  return join({
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"896\" height=\"1200\" viewBox=\"0 0 896 1200\">\n",
      "  <defs>\n    <linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">\n",
      "      <stop offset=\"0\" stop-color=\"",
      a.top,
      "\"/>\n",
      "      <stop offset=\".46\" stop-color=\"",
      a.middle,
      "\"/>\n",
      "      <stop offset=\"1\" stop-color=\"",
      a.bottom,
      "\"/>\n",
      "    </linearGradient>\n  </defs>\n",
      "  <rect width=\"896\" height=\"1200\" fill=\"url(#g)\"/>\n  ",
      a.circle,
      "\n</svg>\n",
  });
}

// Writes `text` beneath `folder` unless the regular file there holds these
// bytes already; a link there is refused (by the read) and never written
// through.
Status write_if_changed(const HeldFolder& folder, const fs::path& inner, const std::string& text) {
  if (auto info = folder.entry(inner); info && S_ISREG(info->st_mode) && info->st_size == off_t(text.size())) {
    ZARVO_TRY_ASSIGN(std::optional<std::string> current, folder.read_file(inner, text.size()));
    if (current && *current == text) return ok_status();
  }
  return folder.write_file(inner, text);
}

// Whether the built-in theme's definition in the store is one the user marked "custom".
bool marked_custom(const HeldFolder& store) {
  const fs::path definition = fs::path(kThemeId) / (std::string(kThemeId) + ".json");
  auto text = store.read_file(definition, kMaxRichpostThemeFileBytes);
  if (!text.ok() || !*text) return false;
  std::optional<Json> current = parse_json_value(**text);
  return current && json_non_empty_string(*current, "source") == "custom";
}

}  // namespace

RichpostThemeSpec builtin_crossroads_mint_theme() {
  RichpostThemeSpec t;
  t.id = kThemeId;
  t.label = "薄荷清透";
  t.description = "青蓝渐变背景配合浅色玻璃纸张卡片，适合清爽、观点型、留白感较强的图文。";
  t.shell_bg = "linear-gradient(135deg,#4fa8ea 0%,#4fc9dc 46%,#5dd6be 100%)";
  t.preview_card_bg = "rgba(241,250,250,.88)";
  t.preview_card_border = "rgba(23,62,67,.10)";
  t.preview_card_shadow = "0 22px 56px rgba(34,100,122,.14)";
  t.page_bg = "#eef8f8";
  t.surface_bg = "rgba(240,249,249,.96)";
  t.surface_border = "rgba(23,62,67,.08)";
  t.surface_shadow = "0 24px 54px rgba(18,86,126,.16)";
  t.surface_radius = "36px";
  t.image_radius = "24px";
  t.heading_color = "#091015";
  t.body_color = "#121a1d";
  t.text = "#121a1d";
  t.muted = "#4d6267";
  t.accent = "#1f7d58";
  t.heading_font = R"("Songti SC","STSong","Source Han Serif SC",serif)";
  t.body_font = R"("PingFang SC","Hiragino Sans GB","Microsoft YaHei",sans-serif)";
  t.cover_frame = {0.139, 0.107, 0.734, 0.792};
  t.body_frame = {0.14, 0.11, 0.74, 0.79};
  t.ending_frame = {0.152, 0.138, 0.708, 0.738};
  t.cover_background_path = "themes/crossroads-mint/assets/cover.svg";
  t.body_background_path = "themes/crossroads-mint/assets/body.svg";
  t.ending_background_path = "themes/crossroads-mint/assets/ending.svg";
  t.source = "builtin";
  return t;
}

std::vector<RichpostThemeFile> builtin_crossroads_mint_files() {
  std::vector<RichpostThemeFile> files;
  files.push_back({join({kThemeId, ".json"}),
                   join({json_pretty_text(richpost_theme_spec_to_value(builtin_crossroads_mint_theme())), "\n"})});
  files.push_back({"layout.tokens.json", kLayoutTokens});
  for (const MasterLook& m : kMasters) files.push_back({join({"masters/", m.role, ".master.html"}), master_text(m)});
  for (const Artwork& a : kArtworks) files.push_back({join({"assets/", a.name, ".svg"}), artwork_text(a)});
  return files;
}

Status install_builtin_richpost_themes(const HeldFolder& store) {
  if (marked_custom(store)) return ok_status();
  ZARVO_TRY_ASSIGN(HeldFolder theme_dir, store.folder(kThemeId, true));
  ZARVO_TRY_STATUS(theme_dir.make_folders("masters"));
  for (const RichpostThemeFile& file : builtin_crossroads_mint_files()) {
    ZARVO_TRY_STATUS(write_if_changed(theme_dir, file.relative_path, file.text));
  }
  return ok_status();
}

Status install_builtin_richpost_themes(const fs::path& path) {
  ZARVO_TRY_ASSIGN(HeldFolder store, held_richpost_theme_store(path, true));
  return install_builtin_richpost_themes(store);
}

}  // namespace zarvo
