// A video of an advisor's channel with the state of its subtitle download.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

struct AdvisorVideoRecord {
  std::string id;
  std::string advisor_id;
  std::string title;
  std::string published_at;
  std::string status;
  int64_t retry_count = 0;
  std::optional<std::string> error_message;
  std::optional<std::string> subtitle_file;
  std::optional<std::string> video_url;
  std::optional<std::string> channel_id;
  std::string created_at;
  std::string updated_at;

  bool operator==(const AdvisorVideoRecord&) const = default;

  static constexpr std::string_view record_name = "AdvisorVideoRecord";
  template <class Self = AdvisorVideoRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("advisorId", &Self::advisor_id),
        field("title", &Self::title),
        field("publishedAt", &Self::published_at),
        field("status", &Self::status),
        field("retryCount", &Self::retry_count),
        field("errorMessage", &Self::error_message),
        field("subtitleFile", &Self::subtitle_file),
        field("videoUrl", &Self::video_url),
        field("channelId", &Self::channel_id),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<AdvisorVideoRecord>;

}  // namespace zarvo
