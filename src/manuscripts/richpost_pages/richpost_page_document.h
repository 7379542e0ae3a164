// One rich-post page as a standalone document: the page's master (the
// theme's, else the package's, else the default scaffold) with its zone
// placeholders filled, inside a host element carrying the page's CSS
// variables, with the fixed page style sheet and a script applying the
// typography scales.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "manuscripts/richpost_pages/page_blocks.h"
#include "manuscripts/richpost_pages/richpost_image_asset.h"
#include "json/json_write.h"
#include "manuscripts/richpost_theme_record.h"

namespace zarvo {

// The master a page names (slugged), else its template's default.
std::string richpost_page_master_name(const Json& page);
// That master's text: the theme's file, else the package's, else the default
// scaffold.
std::string richpost_master_text(const std::filesystem::path& package_dir, const RichpostThemeSpec& theme,
                                 const std::string& master);

std::string render_richpost_page_html(const std::filesystem::path& package_dir, const RichpostThemeSpec& theme,
                                      std::string_view title, const Json& page, size_t position,
                                      const PageBlockIndex& blocks,
                                      const std::map<std::string, PackageImageAsset>& assets, const Json& layout_tokens,
                                      double font_scale, double line_height_scale);

}  // namespace zarvo
