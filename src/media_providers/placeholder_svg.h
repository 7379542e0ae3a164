// The neutral placeholder picture written when no generated image is available.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// The SVG text: title and subtitle HTML-escaped, the accent inserted as given.
std::string placeholder_cover_svg_text(std::string_view title, std::string_view subtitle, std::string_view accent);

// Writes that picture to `target` (folder created as needed) through a
// temporary file and a rename, replacing an existing file.
Status render_placeholder_cover_svg(const std::filesystem::path& target, std::string_view title,
                                    std::string_view subtitle, std::string_view accent);

}  // namespace zarvo
