// The YouTube video the front end asks to keep as a knowledge note: read as it
// comes (texts untrimmed, empty texts accepted), by keys or by position.
#pragma once

#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

struct YoutubeSavePayload {
  std::string video_id;
  std::string video_url;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> thumbnail_url;

  bool operator==(const YoutubeSavePayload&) const = default;

  static constexpr std::string_view record_name = "YoutubeSavePayload";
  template <class Self = YoutubeSavePayload>
  static constexpr auto record_fields() {
    return std::tuple{
        field("videoId", &Self::video_id),
        field("videoUrl", &Self::video_url),
        field("title", &Self::title),
        field("description", &Self::description),
        field("thumbnailUrl", &Self::thumbnail_url),
    };
  }
};

}  // namespace zarvo
