// SpaceRecord: one space, a partition of the user's workspace.
#pragma once

#include <string>

#include "records/record.h"

namespace zarvo {

struct SpaceRecord {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;

  bool operator==(const SpaceRecord&) const = default;

  static constexpr std::string_view record_name = "SpaceRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &SpaceRecord::id),
        field("name", &SpaceRecord::name),
        field("createdAt", &SpaceRecord::created_at),
        field("updatedAt", &SpaceRecord::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<SpaceRecord>;

}  // namespace zarvo
