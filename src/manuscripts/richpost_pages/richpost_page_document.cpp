#include "manuscripts/richpost_pages/richpost_page_document.h"

#include <algorithm>
#include <vector>

#include "manuscripts/richpost_pages/richpost_block_html.h"
#include "manuscripts/richpost_pages/richpost_layout_page.h"
#include "manuscripts/richpost_pages/richpost_paginate.h"
#include "manuscripts/richpost_pages/richpost_vocabulary.h"
#include "helpers/file_utils.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/richpost_css_vars.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/richpost_scaffold.h"
#include "manuscripts/richpost_slug.h"
#include "manuscripts/richpost_theme_files.h"

namespace zarvo {

namespace {

// A master page's HTML is a template of a few kilobytes: past this it is no master.
constexpr uint64_t kMaxMasterBytes = uint64_t{8} << 20;

constexpr const char* kZoneOrder[] = {"background", "overlay", "decoration", "title", "body", "media", "footer"};

constexpr const char* kFontStack = "\"PingFang SC\",\"Hiragino Sans GB\",\"Microsoft YaHei\",sans-serif";

std::string page_style_sheet() {
  const std::string font = kFontStack;
  const std::string body_text = "var(--rb-body-text, var(--rb-text, #111111))";
  std::string heading_sizes;
  const char* sizes[] = {"28px, 5.4vw, 58px", "24px, 4.5vw, 48px", "21px, 3.8vw, 40px",
                         "18px, 3.2vw, 34px", "17px, 2.7vw, 28px", "16px, 2.4vw, 24px"};
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i + 1);
    heading_sizes += "    .rb-heading h" + n + " { font-size: var(--rb-heading-h" + n + "-size, calc(clamp(" +
                     sizes[i] + ") * var(--rb-font-scale))); }\n";
  }
  return "    :root { --rb-font-scale: 1; --rb-line-height-scale: 1; }\n"
         "    * { box-sizing: border-box; }\n"
         "    html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; }\n"
         "    body { height: 100vh; background: var(--rb-page-bg, #ffffff); color: " +
         body_text + "; font-family: var(--rb-body-font, " + font +
         "); }\n"
         "    .rb-page-host { position: relative; width: 100%; height: 100vh; aspect-ratio: 3 / 4; background: "
         "var(--rb-page-bg, #ffffff); color: " +
         body_text +
         "; overflow: hidden; isolation: isolate; }\n"
         "    .rb-zone { min-width: 0; }\n"
         "    .rb-zone:empty { display: none; }\n"
         "    .rb-zone-background:empty, .rb-zone-overlay:empty, .rb-zone-decoration:empty { display: block; }\n"
         "    .rb-zone-overlay, .rb-zone-decoration { pointer-events: none; }\n"
         "    .page-asset { width: 100%; margin: 0; max-width: 100%; }\n"
         "    .page-asset + .page-asset { margin-top: var(--rb-zone-gap, 16px); }\n"
         "    .page-asset img { display: block; width: 100%; max-width: 100%; height: auto; border-radius: "
         "var(--rb-image-radius, 0px); }\n"
         "    .rb-block { min-width: 0; }\n"
         "    .rb-block + .rb-block { margin-top: var(--rb-zone-gap, 16px); }\n"
         "    .rb-heading { width: min(100%, var(--rb-title-max-width, 100%)); }\n"
         "    .rb-heading h1, .rb-heading h2, .rb-heading h3, .rb-heading h4, .rb-heading h5, .rb-heading h6 { "
         "margin: 0; color: var(--rb-heading-text, var(--rb-text, #111111)); font-family: var(--rb-heading-font, "
         "var(--rb-body-font, " +
         font + ")); font-weight: 700; line-height: 1.22; letter-spacing: -0.02em; }\n" + heading_sizes +
         "    .rb-paragraph { width: min(100%, var(--rb-content-max-width, 100%)); }\n"
         "    .rb-paragraph > :first-child { margin-top: 0; }\n"
         "    .rb-paragraph > :last-child { margin-bottom: 0; }\n"
         "    .rb-paragraph p, .rb-paragraph li, .rb-paragraph blockquote, .rb-paragraph td, .rb-paragraph th { "
         "color: " +
         body_text + "; font-family: var(--rb-body-font, " + font +
         "); font-size: var(--rb-body-font-size, calc(clamp(17px, 3.2vw, 34px) * var(--rb-font-scale))); "
         "line-height: var(--rb-runtime-body-line-height, var(--rb-body-line-height, 1.9)); }\n"
         "    .rb-paragraph strong { font-weight: var(--rb-strong-weight, 700); }\n"
         "    .rb-paragraph a { color: var(--rb-accent, #111111); text-decoration: var(--rb-link-decoration, "
         "underline); }\n"
         "    .rb-paragraph ul, .rb-paragraph ol { margin: 0; padding-left: 1.25em; }\n"
         "    .rb-paragraph blockquote { margin: 0; padding-left: 1em; border-left: 3px solid var(--rb-accent, "
         "#111111); color: var(--rb-muted, #666666); }\n"
         "    .rb-paragraph table { margin: 0; border-collapse: collapse; }\n"
         "    .rb-paragraph hr { border: 0; border-top: 1px solid var(--rb-surface-border, rgba(17,17,17,0.08)); "
         "margin: calc(var(--rb-zone-gap, 16px) * 1.1) 0; }";
}

std::string page_script(double font_scale, double line_height_scale) {
  return "    (() => {\n"
         "      const params = new URLSearchParams(window.location.search);\n"
         "      const pick = (name, fallback, low, high) => {\n"
         "        const raw = params.get(name);\n"
         "        const value = Number(raw === null || raw === '' ? fallback : raw);\n"
         "        return Number.isFinite(value) ? Math.min(high, Math.max(low, value)) : fallback;\n"
         "      };\n"
         "      const fontScale = pick('fontScale', " +
         richpost_scale_text(font_scale) +
         ", 0.8, 1.6);\n"
         "      const lineHeightScale = pick('lineHeightScale', " +
         richpost_scale_text(line_height_scale) +
         ", 0.8, 1.4);\n"
         "      const apply = () => {\n"
         "        const root = document.documentElement;\n"
         "        root.style.setProperty('--rb-font-scale', String(fontScale));\n"
         "        root.style.setProperty('--rb-line-height-scale', String(lineHeightScale));\n"
         "        const host = document.querySelector('.rb-page-host');\n"
         "        if (!host) return;\n"
         "        const text = getComputedStyle(host).getPropertyValue('--rb-body-line-height').trim() || '1.9';\n"
         "        let base = parseFloat(text);\n"
         "        if (!Number.isFinite(base)) base = 1.9;\n"
         "        host.style.setProperty('--rb-runtime-body-line-height', (base * lineHeightScale).toFixed(3));\n"
         "      };\n"
         "      if (document.readyState === 'loading') {\n"
         "        document.addEventListener('DOMContentLoaded', apply, { once: true });\n"
         "      } else {\n"
         "        apply();\n"
         "      }\n"
         "    })();";
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The master read beneath its folder held: a link in its place is no master.
std::optional<std::string> usable_master_file(const std::filesystem::path& path) {
  auto text = read_held_file_at(path, kMaxMasterBytes);
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return std::nullopt;
  std::string trimmed = trim_text(**text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string zone_content(const Json& zones, const std::string& name, const PageBlockIndex& blocks,
                         const std::map<std::string, PackageImageAsset>& assets) {
  const Json* zone = member(zones, name.c_str());
  if (!zone || !zone->is_object()) return "";
  std::string pictures, block_html, fragment_html;
  bool continued = false;
  if (const Json* ids = member(*zone, "assetIds"); ids && ids->is_array()) {
    for (const Json& id : *ids) {
      if (!id.is_string()) continue;
      auto found = assets.find(id.get<std::string>());
      if (found != assets.end()) pictures += render_asset_figure_html(found->second);
    }
  }
  if (const Json* ids = member(*zone, "blockIds"); ids && ids->is_array()) {
    for (const Json& id : *ids) {
      if (!id.is_string()) continue;
      auto found = blocks.find(id.get<std::string>());
      if (found != blocks.end()) {
        block_html += render_markdown_block_html(found->second->type, found->second->level, found->second->text);
      }
    }
  }
  if (const Json* fragments = member(*zone, "fragments"); fragments && fragments->is_array()) {
    for (const Json& fragment : *fragments) {
      if (!fragment.is_object()) continue;
      if (const Json* flag = member(fragment, "continuedFromPrevious"); flag && *flag == Json(true)) continued = true;
      if (auto html = render_fragment_html(fragment)) fragment_html += *html;
    }
  }
  std::string text;
  if (fragment_html.empty()) {
    text = block_html;
  } else if (block_html.empty()) {
    text = fragment_html;
  } else {
    text = continued ? fragment_html + block_html : block_html + fragment_html;
  }
  return pictures + text;
}

void replace_every(std::string& text, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string richpost_page_master_name(const Json& page) {
  const Json* given_template = member(page, "template");
  const std::string page_template = given_template ? normalize_page_template_value(*given_template) : "text-stack";
  std::optional<std::string> master_slug;
  if (const Json* master = member(page, "master"); master && master->is_string()) {
    master_slug = slugify(master->get<std::string>());
  }
  return master_slug.value_or(default_master_for_template(page_template));
}

std::string richpost_master_text(const std::filesystem::path& package_dir, const RichpostThemeSpec& theme,
                                 const std::string& master) {
  std::optional<std::string> master_text;
  if (auto theme_file = existing_theme_master_path(package_dir, theme, master))
    master_text = usable_master_file(*theme_file);
  if (!master_text) master_text = usable_master_file(package_master_html_path(package_dir, master));
  return master_text.value_or(default_richpost_master_scaffold());
}

std::string render_richpost_page_html(const std::filesystem::path& package_dir, const RichpostThemeSpec& theme,
                                      std::string_view title, const Json& page, size_t position,
                                      const PageBlockIndex& blocks,
                                      const std::map<std::string, PackageImageAsset>& assets, const Json& layout_tokens,
                                      double font_scale, double line_height_scale) {
  const Json* given_template = member(page, "template");
  const std::string page_template = given_template ? normalize_page_template_value(*given_template) : "text-stack";
  std::optional<std::string> master_slug;
  if (const Json* master = member(page, "master"); master && master->is_string()) {
    master_slug = slugify(master->get<std::string>());
  }
  const std::string master = master_slug.value_or(default_master_for_template(page_template));
  const std::string role = page_role(master, page_template);

  Json vars = Json::object();
  if (const Json* css = member(layout_tokens, "cssVars")) merge_css_vars(vars, *css);
  if (const Json* roles = member(layout_tokens, "roleCssVars")) {
    if (const Json* entry = member(*roles, role.c_str())) merge_css_vars(vars, *entry);
  }
  if (const Json* overrides = member(page, "styleOverrides")) merge_css_vars(vars, *overrides);
  std::string style;
  for (auto it = vars.begin(); it != vars.end(); ++it) {
    style +=
        escape_html(it.key()) + ":" + escape_html(it.value().is_string() ? it.value().get<std::string>() : "") + ";";
  }

  std::string id = richpost_page_id(position);
  if (const Json* given = member(page, "id");
      given && given->is_string() && !trim_text(given->get<std::string>()).empty()) {
    id = given->get<std::string>();
  }
  std::string page_title = std::string(title) + " - 第 " + std::to_string(position + 1) + " 页";
  if (const Json* given = member(page, "title");
      given && given->is_string() && !trim_text(given->get<std::string>()).empty()) {
    page_title = given->get<std::string>();
  }

  std::string filled = richpost_master_text(package_dir, theme, master);

  std::vector<std::string> zone_names(std::begin(kZoneOrder), std::end(kZoneOrder));
  const Json* zones = member(page, "zones");
  const Json no_zones = Json::object();
  if (!zones || !zones->is_object()) zones = &no_zones;
  for (auto it = zones->begin(); it != zones->end(); ++it) {
    if (std::find(zone_names.begin(), zone_names.end(), it.key()) == zone_names.end()) zone_names.push_back(it.key());
  }
  for (const std::string& name : zone_names) {
    replace_every(filled, "{{zone:" + name + "}}", zone_content(*zones, name, blocks, assets));
  }

  return "<!doctype html>\n"
         "<html lang=\"zh-CN\">\n"
         "<head>\n"
         "  <meta charset=\"utf-8\" />\n"
         "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
         "  <title>" +
         escape_html(page_title) +
         "</title>\n"
         "  <style>\n" +
         page_style_sheet() +
         "\n  </style>\n"
         "  <script>\n" +
         page_script(font_scale, line_height_scale) +
         "\n  </script>\n"
         "</head>\n"
         "<body>\n"
         "  <section class=\"rb-page-host\" data-page-id=\"" +
         escape_html(id) + "\" data-master=\"" + escape_html(role) + "\" data-template=\"" +
         escape_html(page_template) + "\" style=\"" + style +
         "\">\n"
         "    " +
         filled +
         "\n"
         "  </section>\n"
         "</body>\n"
         "</html>";
}

}  // namespace zarvo
