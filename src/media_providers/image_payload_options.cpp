// Image payload readers.
#include "media_providers/image_payload_options.h"

#include <cmath>

#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// The options of an image payload, each key declared once; where several
// keys name one option, the first that holds a text counts. The count and
// the mode are kept as given: their readers tell their forms apart.
struct ImagePayloadOptions {
  std::optional<std::string> prompt;
  Json count;
  Json generation_mode;
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> aspect_ratio_snake;
  std::optional<std::string> ratio;
  std::optional<std::string> size;
  std::optional<std::string> image_size;
  std::optional<std::string> image_size_snake;
  std::optional<std::string> quality;
  std::optional<std::string> image_quality;
  std::optional<std::string> image_quality_snake;
  std::optional<std::string> resolution;
  std::optional<std::string> image_resolution;
  std::optional<std::string> image_resolution_snake;

  static constexpr std::string_view record_name = "ImagePayloadOptions";
  static constexpr bool record_defaults = true;
  template <class Self = ImagePayloadOptions>
  static constexpr auto record_fields() {
    return std::tuple{field("prompt", &Self::prompt),
                      field("count", &Self::count),
                      field("generationMode", &Self::generation_mode),
                      field("aspectRatio", &Self::aspect_ratio),
                      field("aspect_ratio", &Self::aspect_ratio_snake),
                      field("ratio", &Self::ratio),
                      field("size", &Self::size),
                      field("imageSize", &Self::image_size),
                      field("image_size", &Self::image_size_snake),
                      field("quality", &Self::quality),
                      field("imageQuality", &Self::image_quality),
                      field("image_quality", &Self::image_quality_snake),
                      field("resolution", &Self::resolution),
                      field("imageResolution", &Self::image_resolution),
                      field("image_resolution", &Self::image_resolution_snake)};
  }
};

ImagePayloadOptions options_of(const Json& payload) { return read_lenient_payload<ImagePayloadOptions>(payload); }

}  // namespace

ImageOptionTexts read_image_option_texts(const Json& payload) {
  const ImagePayloadOptions options = options_of(payload);
  return {.aspect_ratio = first_given(options.aspect_ratio, options.aspect_ratio_snake, options.ratio),
          .size = first_given(options.size, options.image_size, options.image_size_snake),
          .quality = first_given(options.quality, options.image_quality, options.image_quality_snake)};
}

std::string read_image_prompt(const Json& payload) { return options_of(payload).prompt.value_or(""); }

int read_image_count(const Json& payload) {
  const Json given = options_of(payload).count;
  const Json* count = &given;
  if (!count->is_number()) return 1;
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
  return json_self_text(options_of(payload).generation_mode).value_or("text-to-image");
}

std::optional<std::string> generation_mode_text(const Json& payload) {
  const Json mode = options_of(payload).generation_mode;
  if (!mode.is_string()) return std::nullopt;
  return trim_text(mode.get_ref<const std::string&>());
}

std::string read_aspect_ratio(const Json& payload) {
  std::optional<std::string> text = read_image_option_texts(payload).aspect_ratio;
  if (!text) return "1:1";
  std::string ratio = remove_white_space(replace_all(*text, "：", ":"));
  for (const char* known : {"9:16", "16:9", "1:1", "3:4", "4:3"})
    if (ratio == known) return ratio;
  return "1:1";
}

std::optional<std::string> read_explicit_size(const Json& payload) { return read_image_option_texts(payload).size; }

std::string read_image_quality(const Json& payload) {
  std::optional<std::string> text = read_image_option_texts(payload).quality;
  if (!text) return "medium";
  if (*text == "hd" || *text == "high") return "high";
  if (*text == "low") return "low";
  if (*text == "auto" || *text == "medium" || *text == "standard") return "medium";
  return *text;
}

std::string read_resolution(const Json& payload) {
  const ImagePayloadOptions options = options_of(payload);
  auto text = first_given(options.resolution, options.image_resolution, options.image_resolution_snake);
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
