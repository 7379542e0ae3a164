// The HTML of what fills a rich-post page's zones: whole Markdown blocks
// (CommonMark with tables and strikethrough; raw HTML passes through, so the
// result is shown only as a drawn picture), fragments of split blocks, and
// pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "manuscripts/richpost_pages/richpost_image_asset.h"
#include "json/json_write.h"

namespace zarvo {

std::string render_inline_markdown_html(std::string_view text);
std::string render_markdown_block_html(std::string_view type, std::optional<uint8_t> level, std::string_view text);
// A fragment's "level": a JSON integer from 0 to 255, else none.
std::optional<uint8_t> fragment_level_value(const Json& value);
// None when the fragment has no string "text".
std::optional<std::string> render_fragment_html(const Json& fragment);
std::string render_asset_figure_html(const PackageImageAsset& asset);

}  // namespace zarvo
