// The small request pieces every image provider shares: the reference list
// of a payload, the request URLs, the Google API test, the default size of
// an aspect ratio and the aspect ratio of a size, and the result part and
// media URL of an answer. Pure functions: no state, no I/O, no failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// The Gemini API's public host.
inline constexpr std::string_view kGoogleApiDomain = "generativelanguage.googleapis.com";

bool is_google_api_endpoint(std::string_view endpoint);
// The trimmed endpoint, with "/images/generations" unless it ends with it.
std::string images_generations_url(std::string_view endpoint);
// The trimmed endpoint, with "/images/generations" unless it holds it.
std::string gemini_openai_images_url(std::string_view endpoint);
// The base trimmed of blanks and trailing "/", then `path` unless the path
// is empty or the base already ends with it.
std::string endpoint_with_path(std::string_view base, std::string_view path);

// The first of "referenceImages", "images", "reference_images", "imageUrls",
// "image_urls" whose array gives a non-blank text: its texts trimmed, blanks
// skipped, at most `limit`.
std::vector<std::string> collect_reference_images(const Json& payload, size_t limit);

// The trimmed explicit size, else the default size of the aspect ratio.
std::string image_size_for_aspect(std::string_view aspect_ratio, const std::optional<std::string>& size);
// "WxH" read as the nearest of the five ratios within 0.04; else none.
std::optional<std::string> aspect_ratio_from_size(const std::optional<std::string>& size);

// The first element of a non-empty "data" array, else "result", "output" or
// "predictions" (the first present), else the answer itself.
const Json& result_payload(const Json& answer);
// The first http(s) text anywhere in the value, by the usual keys first.
std::optional<std::string> find_media_url(const Json& value);

struct ImageFormFile {
  std::string name;
  std::filesystem::path path;
};
// One "image" file field per reference file, in order.
std::vector<ImageFormFile> image_edit_file_parts(const std::vector<std::filesystem::path>& paths);

}  // namespace zarvo
