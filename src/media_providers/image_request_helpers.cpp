// Shared image request pieces.
#include "media_providers/image_request_helpers.h"

#include <charconv>
#include <cmath>

#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"

namespace zarvo {

bool is_google_api_endpoint(std::string_view endpoint) {
  return text_ascii_lower(trim_trailing_slashes(endpoint)).find(kGoogleApiDomain) != std::string::npos;
}

std::string images_generations_url(std::string_view endpoint) {
  std::string base = trim_trailing_slashes(endpoint);
  return ends_with(base, "/images/generations") ? base : base + "/images/generations";
}

std::string gemini_openai_images_url(std::string_view endpoint) {
  std::string base = trim_trailing_slashes(endpoint);
  return base.find("/images/generations") != std::string::npos ? base : base + "/images/generations";
}

std::string endpoint_with_path(std::string_view base, std::string_view path) {
  std::string trimmed = trim_trailing_slashes(base);
  if (path.empty() || ends_with(trimmed, path)) return trimmed;
  return trimmed + std::string(path);
}

namespace {

// The lists a payload may name its reference pictures by, in the order
// they are tried: the first that gives a picture counts.
struct ReferenceImageLists {
  Json reference_images;
  Json images;
  Json reference_images_snake;
  Json image_urls;
  Json image_urls_snake;

  static constexpr std::string_view record_name = "ReferenceImageLists";
  static constexpr bool record_defaults = true;
  template <class Self = ReferenceImageLists>
  static constexpr auto record_fields() {
    return std::tuple{field("referenceImages", &Self::reference_images), field("images", &Self::images),
                      field("reference_images", &Self::reference_images_snake), field("imageUrls", &Self::image_urls),
                      field("image_urls", &Self::image_urls_snake)};
  }
};

}  // namespace

std::vector<std::string> collect_reference_images(const Json& payload, size_t limit) {
  const ReferenceImageLists lists = read_lenient_payload<ReferenceImageLists>(payload);
  for (const Json* list : {&lists.reference_images, &lists.images, &lists.reference_images_snake, &lists.image_urls,
                           &lists.image_urls_snake}) {
    if (!list->is_array()) continue;
    std::vector<std::string> out;
    for (const Json& item : *list) {
      if (out.size() >= limit) break;
      if (!item.is_string()) continue;
      std::string text = trim_text(item.get_ref<const std::string&>());
      if (!text.empty()) out.push_back(std::move(text));
    }
    if (!out.empty()) return out;
  }
  return {};
}

std::string image_size_for_aspect(std::string_view aspect_ratio, const std::optional<std::string>& size) {
  if (size && !is_blank(*size)) return trim_text(*size);
  std::string ratio = trim_text(aspect_ratio);
  if (ratio == "9:16") return "1152x2048";
  if (ratio == "16:9") return "2048x1152";
  if (ratio == "3:4") return "1536x2048";
  if (ratio == "4:3") return "2048x1536";
  return "1024x1024";
}

namespace {

std::optional<double> positive_decimal(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> aspect_ratio_from_size(const std::optional<std::string>& size) {
  if (!size) return std::nullopt;
  std::string text = trim_text(*size);
  size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  auto width = positive_decimal(std::string_view(text).substr(0, x));
  auto height = positive_decimal(std::string_view(text).substr(x + 1));
  if (!width || !height) return std::nullopt;
  double r = *width / *height;
  struct Candidate {
    const char* name;
    double value;
  };
  const Candidate candidates[] = {
      {"1:1", 1.0}, {"3:4", 3.0 / 4}, {"4:3", 4.0 / 3}, {"9:16", 9.0 / 16}, {"16:9", 16.0 / 9}};
  const Candidate* best = &candidates[0];
  double best_distance = std::fabs(r - best->value);
  for (const auto& c : candidates) {
    double d = std::fabs(r - c.value);
    if (d < best_distance) best = &c, best_distance = d;
  }
  if (best_distance <= 0.04) return std::string(best->name);
  return std::nullopt;
}

const Json& result_payload(const Json& answer) {
  if (answer.is_object()) {
    auto data = answer.find("data");
    if (data != answer.end() && data->is_array() && !data->empty()) return data->front();
    for (const char* key : {"result", "output", "predictions"})
      if (auto it = answer.find(key); it != answer.end()) return *it;
  }
  return answer;
}

std::optional<std::string> find_media_url(const Json& value) {
  if (value.is_string()) {
    std::string text = trim_text(value.get_ref<const std::string&>());
    if (starts_with(text, "http://") || starts_with(text, "https://")) return text;
    return std::nullopt;
  }
  if (value.is_array()) {
    for (const Json& item : value)
      if (auto url = find_media_url(item)) return url;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"url",          "image_url",   "imageUrl", "video_url", "videoUrl", "output_url", "outputUrl",
                          "resource_url", "resourceUrl", "file_url", "fileUrl",   "data",     "output",     "result",
                          "results",      "images",      "videos",   "video",     "image",    "predictions"})
    if (auto it = value.find(key); it != value.end())
      if (auto url = find_media_url(*it)) return url;
  for (const auto& [key, member] : value.items())
    if (auto url = find_media_url(member)) return url;
  return std::nullopt;
}

std::vector<ImageFormFile> image_edit_file_parts(const std::vector<std::filesystem::path>& paths) {
  std::vector<ImageFormFile> out;
  out.reserve(paths.size());
  for (const auto& path : paths) out.push_back({"image", path});
  return out;
}

}  // namespace zarvo
