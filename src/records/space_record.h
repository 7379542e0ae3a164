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
  template <class Self = SpaceRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<SpaceRecord>;

}  // namespace zarvo
