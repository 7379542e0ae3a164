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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &AdvisorVideoRecord::id),
        field("advisorId", &AdvisorVideoRecord::advisor_id),
        field("title", &AdvisorVideoRecord::title),
        field("publishedAt", &AdvisorVideoRecord::published_at),
        field("status", &AdvisorVideoRecord::status),
        field("retryCount", &AdvisorVideoRecord::retry_count),
        field("errorMessage", &AdvisorVideoRecord::error_message),
        field("subtitleFile", &AdvisorVideoRecord::subtitle_file),
        field("videoUrl", &AdvisorVideoRecord::video_url),
        field("channelId", &AdvisorVideoRecord::channel_id),
        field("createdAt", &AdvisorVideoRecord::created_at),
        field("updatedAt", &AdvisorVideoRecord::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<AdvisorVideoRecord>;

}  // namespace zarvo
