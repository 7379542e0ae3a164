#include "manuscripts/richpost_pages/richpost_typography.h"

#include <algorithm>
#include <cmath>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

double bound_typography_scale(double value, double low, double high) {
  return std::round(std::clamp(value, low, high) * 100) / 100;
}

RichpostTypography richpost_typography(const Json& manifest) {
  RichpostTypography t;
  const Json* stored = find_member(manifest, "richpostTypography");
  if (stored == nullptr) return t;
  auto factor = [&](std::string_view key) {
    const Json* v = find_member(*stored, key);
    return v != nullptr && v->is_number() ? v->get<double>() : 1.0;
  };
  t.font_scale = bound_typography_scale(factor("fontScale"), 0.8, 1.6);
  t.line_height_scale = bound_typography_scale(factor("lineHeightScale"), 0.8, 1.4);
  return t;
}

void save_richpost_typography(Json& manifest, double font_scale, double line_height_scale) {
  if (!manifest.is_object()) return;
  if (std::abs(font_scale - 1) < 0.001 && std::abs(line_height_scale - 1) < 0.001) {
    manifest.erase("richpostTypography");
    return;
  }
  auto number = [](double v) { return std::isfinite(v) ? Json(v) : Json(); };
  manifest["richpostTypography"] =
      Json{{"fontScale", number(font_scale)}, {"lineHeightScale", number(line_height_scale)}};
}

fs::path with_export_extension(const fs::path& path, std::string_view extension) {
  fs::path base = path;
  while (!base.empty() && !base.has_filename() && base.has_relative_path()) base = base.parent_path();
  std::string name = base.filename().string();
  bool readable = !name.empty() && is_valid_utf8(name);
  if (readable) {
    std::string ext = base.extension().string();
    if (!ext.empty() && text_ascii_lower(ext.substr(1)) == text_ascii_lower(extension)) return path;
  }
  std::string wanted(extension);
  while (!wanted.empty() && wanted.front() == '.') wanted.erase(wanted.begin());
  std::string new_name;
  if (readable && name.find('.') != std::string::npos) {
    new_name = name;
  } else if (readable) {
    new_name = name + "." + wanted;
  } else {
    new_name = "export." + wanted;
  }
  if (!readable) return base / new_name;
  return base.parent_path() / new_name;
}

}  // namespace zarvo
