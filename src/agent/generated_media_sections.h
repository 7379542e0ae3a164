// The sections a reply gets for the images and videos generated during the
// turn, so each generated file shows even when the model did not embed it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct MediaItem {
  std::string key;
  std::string url;

  bool operator==(const MediaItem&) const = default;
};

inline constexpr std::string_view kGeneratedImagesHeading = "## 生成图片";
inline constexpr std::string_view kGeneratedVideosHeading = "## 生成视频";

// True when the lower-cased text contains one of the kind's extensions
// anywhere; "image" and "video" are the only kinds.
bool path_has_media_extension(std::string_view text, std::string_view kind);
// The asset's preview URL or file URL with its key; none without a usable path.
std::optional<MediaItem> generated_media_item(const Json& asset, std::string_view kind);
// True unless the reply embeds the url as "](url)", src="url" or src='url'.
bool reply_lacks_media_link(std::string_view reply, const MediaItem& item);
// The trimmed reply followed by the heading and one numbered image line per
// item not shown yet; the reply alone when there is none.
std::string append_media_section(std::string_view reply, std::string_view heading, const std::vector<MediaItem>& items);
std::string append_generated_media_sections(std::string_view reply, const std::vector<MediaItem>& images,
                                            const std::vector<MediaItem>& videos);

}  // namespace zarvo
