// The readers of an image payload: the one JSON object in which the front
// end, the agent's tools and the media jobs describe an image request, often
// under several names for one option. They never fail; a missing, empty or
// unusable value gives the default.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// "prompt" trimmed, else "".
std::string read_image_prompt(const Json& payload);
// "count" as a whole number limited to 1..4; anything else 1.
int read_image_count(const Json& payload);
// "generationMode" trimmed, else "text-to-image".
std::string read_generation_mode(const Json& payload);
// "generationMode" trimmed when it is a text (a blank one gives ""), else none.
std::optional<std::string> generation_mode_text(const Json& payload);
// The aspect ratio ("aspectRatio", "aspect_ratio" or "ratio"), the size
// ("size", "imageSize" or "image_size") and the quality ("quality",
// "imageQuality" or "image_quality") as given, trimmed: each from the first
// of its keys that holds a text.
struct ImageOptionTexts {
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> size;
  std::optional<std::string> quality;
};
ImageOptionTexts read_image_option_texts(const Json& payload);
// One of "9:16", "16:9", "1:1", "3:4", "4:3" ("1:1" for anything else).
std::string read_aspect_ratio(const Json& payload);
// "size", "imageSize" or "image_size", trimmed; none when absent.
std::optional<std::string> read_explicit_size(const Json& payload);
// "high", "low", "medium" or the trimmed value as given.
std::string read_image_quality(const Json& payload);
// The normalised resolution, "2K" when absent or unusable.
std::string read_resolution(const Json& payload);
// "1K"/"2K"/"4K" for their spellings and pixel counts, "1080p", "720p", none
// for pixel sizes and "auto", else the trimmed text as given.
std::optional<std::string> normalize_resolution(std::string_view text);

}  // namespace zarvo
