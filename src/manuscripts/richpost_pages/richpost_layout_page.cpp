#include "manuscripts/richpost_pages/richpost_layout_page.h"

#include <algorithm>
#include <charconv>

#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "manuscripts/richpost_css_vars.h"

namespace zarvo {

std::string richpost_scale_text(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

std::string css_var_text(const Json& layout_tokens, const char* name) {
  if (!layout_tokens.is_object()) return "";
  auto vars = layout_tokens.find("cssVars");
  if (vars == layout_tokens.end() || !vars->is_object()) return "";
  auto entry = vars->find(name);
  if (entry == vars->end()) return "";
  return css_text_of_value(*entry).value_or("");
}

}  // namespace

namespace {

// The page's card appended to `out`; false (nothing appended) for a page
// without a text id.
bool append_preview_card_html(std::string& out, const Json& page) {
  if (!page.is_object()) return false;
  auto id = page.find("id");
  if (id == page.end() || !id->is_string()) return false;
  auto label = page.find("label");
  const std::string& label_text = label != page.end() && label->is_string() ? label->get_ref<const std::string&>()
                                                                            : id->get_ref<const std::string&>();
  out += "<section class=\"preview-card\"><iframe title=\"";
  out += escape_html(label_text);
  out += "\" src=\"./pages/";
  out += escape_html(id->get_ref<const std::string&>());
  out += ".html?v=";
  out += std::to_string(std::max<int64_t>(0, now_millis()));
  out += "\" loading=\"lazy\"></iframe></section>";
  return true;
}

}  // namespace

std::optional<std::string> preview_card_html(const Json& page) {
  std::string card;
  if (!append_preview_card_html(card, page)) return std::nullopt;
  return card;
}

std::string render_richpost_layout_html(std::string_view title, const Json& pages, const Json& layout_tokens,
                                        double font_scale, double line_height_scale) {
  std::string cards = "    <main class=\"pages\">";
  if (pages.is_array()) {
    cards.reserve(cards.size() + 160 * pages.size() + 16);
    for (const Json& page : pages) append_preview_card_html(cards, page);
  }
  cards += "</main>";
  auto var = [&](const char* name) { return css_var_text(layout_tokens, name); };
  const std::string lines[] = {
      "<!doctype html>",
      "<html lang=\"zh-CN\">",
      "<head>",
      "  <meta charset=\"utf-8\" />",
      "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />",
      "  <title>" + escape_html(title) + "</title>",
      "  <style>",
      "    :root {",
      "      color-scheme: light;",
      "      --bg:" + var("--rb-shell-bg") + ";",
      "      --card:" + var("--rb-preview-card-bg") + ";",
      "      --text:" + var("--rb-text") + ";",
      "      --muted:" + var("--rb-muted") + ";",
      "      --line:" + var("--rb-preview-card-border") + ";",
      "      --shadow:" + var("--rb-preview-card-shadow") + ";",
      "      --heading-font:" + var("--rb-heading-font") + ";",
      "      --body-font:" + var("--rb-body-font") + ";",
      "    }",
      "    * { box-sizing: border-box; }",
      "    body { margin:0; background:var(--bg); color:var(--text); font-family:var(--body-font); }",
      "    .shell { max-width: 780px; margin: 0 auto; padding: 28px 18px 48px; }",
      "    .pages { display:flex; flex-direction:column; gap:20px; }",
      "    .preview-card { padding:16px; background:var(--card); border:1px solid var(--line); "
      "box-shadow:var(--shadow); backdrop-filter: blur(10px); border-radius:0; }",
      "    iframe { display:block; width:100%; aspect-ratio:3/4; border:0; background:#fff; }",
      "  </style>",
      "  <script>",
      "    (() => {",
      "      const params = new URLSearchParams(window.location.search);",
      "      const defaultFontScale = String(" + richpost_scale_text(font_scale) + ");",
      "      const defaultLineHeightScale = String(" + richpost_scale_text(line_height_scale) + ");",
      "      const rawFontScale = params.get('fontScale') || defaultFontScale;",
      "      const rawLineHeightScale = params.get('lineHeightScale') || defaultLineHeightScale;",
      "      document.addEventListener('DOMContentLoaded', () => {",
      "        document.querySelectorAll('iframe').forEach((frame) => {",
      "          const src = frame.getAttribute('src');",
      "          if (!src) return;",
      "          const nextUrl = new URL(src, window.location.href);",
      "          nextUrl.searchParams.set('fontScale', rawFontScale);",
      "          nextUrl.searchParams.set('lineHeightScale', rawLineHeightScale);",
      "          frame.setAttribute('src', nextUrl.toString());",
      "        });",
      "      });",
      "    })();",
      "  </script>",
      "</head>",
      "<body>",
      "  <div class=\"shell\">",
      std::move(cards),
      "  </div>",
      "</body>",
      "</html>",
  };
  static_assert(sizeof(lines) / sizeof(lines[0]) == 51);
  size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size() + 1;
  std::string out;
  out.reserve(bytes);
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace zarvo
