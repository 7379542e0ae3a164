// Image payload readers.
#include "media_providers/image_payload_options.h"

#include <cmath>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::string read_image_prompt(const Json& payload) { return first_payload_text(payload, {"prompt"}).value_or(""); }

int read_image_count(const Json& payload) {
  const Json* count = find_member(payload, "count");
  if (!count || !count->is_number()) return 1;
  if (count->is_number_float()) {
    double value = count->get<double>();
    if (!std::isfinite(value) || std::floor(value) != value) return 1;
    if (value < 1) return 1;
    return value > 4 ? 4 : static_cast<int>(value);
  }
  if (count->is_number_unsigned()) {
    uint64_t value = count->get<uint64_t>();
    return value < 1 ? 1 : value > 4 ? 4 : static_cast<int>(value);
  }
  int64_t value = count->get<int64_t>();
  return value < 1 ? 1 : value > 4 ? 4 : static_cast<int>(value);
}

std::string read_generation_mode(const Json& payload) {
  return first_payload_text(payload, {"generationMode"}).value_or("text-to-image");
}

std::optional<std::string> generation_mode_text(const Json& payload) {
  const Json* mode = find_member(payload, "generationMode");
  if (!mode || !mode->is_string()) return std::nullopt;
  return trim_text(mode->get_ref<const std::string&>());
}

std::string read_aspect_ratio(const Json& payload) {
  auto text = first_payload_text(payload, {"aspectRatio", "aspect_ratio", "ratio"});
  if (!text) return "1:1";
  std::string ratio = remove_white_space(replace_all(*text, "：", ":"));
  for (const char* known : {"9:16", "16:9", "1:1", "3:4", "4:3"})
    if (ratio == known) return ratio;
  return "1:1";
}

std::optional<std::string> read_explicit_size(const Json& payload) {
  return first_payload_text(payload, {"size", "imageSize", "image_size"});
}

std::string read_image_quality(const Json& payload) {
  auto text = first_payload_text(payload, {"quality", "imageQuality", "image_quality"});
  if (!text) return "medium";
  if (*text == "hd" || *text == "high") return "high";
  if (*text == "low") return "low";
  if (*text == "auto" || *text == "medium" || *text == "standard") return "medium";
  return *text;
}

std::string read_resolution(const Json& payload) {
  auto text = first_payload_text(payload, {"resolution", "imageResolution", "image_resolution"});
  if (!text) return "2K";
  return normalize_resolution(*text).value_or("2K");
}

std::optional<std::string> normalize_resolution(std::string_view text) {
  std::string trimmed = trim_text(text);
  if (trimmed.empty()) return std::nullopt;
  std::string key = remove_white_space(trimmed);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (key.find('X') != std::string::npos || key.find('*') != std::string::npos) return std::nullopt;
  if (key == "1K" || key == "2K" || key == "4K") return key;
  if (key == "1024" || key == "1024P") return "1K";
  if (key == "2048" || key == "2048P") return "2K";
  if (key == "4096" || key == "4096P") return "4K";
  if (key == "1080P") return "1080p";
  if (key == "720P") return "720p";
  if (key == "AUTO") return std::nullopt;
  return trimmed;
}

}  // namespace zarvo
