// One wander (brainstorm) run as the store's history keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "records/record.h"

namespace zarvo {

// `items` and `result` hold compact JSON as text, exactly as the run made it;
// they are never nested or parsed on the way to the store. `created_at` is
// integer milliseconds, unlike most store times.
struct WanderHistoryRecord {
  std::string id;
  std::string items;
  std::string result;
  int64_t created_at = 0;

  bool operator==(const WanderHistoryRecord&) const = default;

  static constexpr std::string_view record_name = "WanderHistoryRecord";
  template <class Self = WanderHistoryRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("items", &Self::items),
        field("result", &Self::result),
        field("createdAt", &Self::created_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<WanderHistoryRecord>;

}  // namespace zarvo
