#include "manuscripts/richpost_pages/richpost_block_html.h"

#include <md4c-html.h>
#include <md4c.h>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

void append_output(const MD_CHAR* text, MD_SIZE size, void* out) { static_cast<std::string*>(out)->append(text, size); }

}  // namespace

std::string render_inline_markdown_html(std::string_view text) {
  std::string html;
  md_html(text.data(), static_cast<MD_SIZE>(text.size()), append_output, &html, MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH,
          0);
  std::string trimmed = trim_text(html);
  if (!trimmed.empty()) return trimmed;
  std::string escaped = escape_html(text);
  std::string out;
  for (char c : escaped) {
    if (c == '\n') {
      out += "<br />";
    } else {
      out += c;
    }
  }
  return out;
}

std::string render_markdown_block_html(std::string_view type, std::optional<uint8_t> level, std::string_view text) {
  if (type == "heading") {
    int l = level ? *level : 2;
    if (l < 1) l = 1;
    if (l > 6) l = 6;
    std::string inner = trim_text(render_inline_markdown_html(text));
    if (inner.size() >= 7 && inner.starts_with("<p>") && inner.ends_with("</p>")) {
      inner = trim_text(std::string_view(inner).substr(3, inner.size() - 7));
    }
    const std::string n = std::to_string(l);
    return "<section class=\"rb-block rb-heading rb-heading-level-" + n + "\"><h" + n + ">" + inner + "</h" + n +
           "></section>";
  }
  if (type == "page-break") return "";
  return "<section class=\"rb-block rb-paragraph\">" + render_inline_markdown_html(text) + "</section>";
}

std::optional<uint8_t> fragment_level_value(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    return v <= 255 ? std::optional<uint8_t>(static_cast<uint8_t>(v)) : std::nullopt;
  }
  int64_t v = value.get<int64_t>();
  return v >= 0 && v <= 255 ? std::optional<uint8_t>(static_cast<uint8_t>(v)) : std::nullopt;
}

std::optional<std::string> render_fragment_html(const Json& fragment) {
  if (!fragment.is_object()) return std::nullopt;
  auto text = fragment.find("text");
  if (text == fragment.end() || !text->is_string()) return std::nullopt;
  auto kind = fragment.find("kind");
  std::string type = kind != fragment.end() && kind->is_string() ? kind->get<std::string>() : "paragraph";
  auto level = fragment.find("level");
  return render_markdown_block_html(type, level != fragment.end() ? fragment_level_value(*level) : std::nullopt,
                                    text->get_ref<const std::string&>());
}

std::string render_asset_figure_html(const PackageImageAsset& asset) {
  return "<figure class=\"page-asset\" data-asset-id=\"" + escape_html(asset.id) + "\"><img src=\"" +
         escape_html(asset.url) + "\" alt=\"" + escape_html(asset.label) + "\" loading=\"lazy\" /></figure>";
}

}  // namespace zarvo
