// A rich post's type scale, kept in the manifest's "richpostTypography"
// (fontScale 0.8–1.6, lineHeightScale 0.8–1.4, read to two decimals), and the
// archive extension given to a picked export path.
#pragma once

#include <filesystem>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

struct RichpostTypography {
  double font_scale = 1;
  double line_height_scale = 1;
};

// A factor bounded to [low, high] and rounded to two decimals.
double bound_typography_scale(double value, double low, double high);
RichpostTypography richpost_typography(const Json& manifest);
// Both near 1 removes the key; otherwise stores exactly the two values.
void save_richpost_typography(Json& manifest, double font_scale, double line_height_scale);

// `path` ending in ".<extension>" unless its file name already has a dot.
std::filesystem::path with_export_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace zarvo
