// ChatRoomRecord: a chat room in which the user talks with several advisors
// at once. An unset `is_system` differs from false and survives a round trip.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct ChatRoomRecord {
  std::string id;
  std::string name;
  std::vector<std::string> advisor_ids;
  std::string created_at;
  std::optional<bool> is_system;
  std::optional<std::string> system_type;

  bool operator==(const ChatRoomRecord&) const = default;

  static constexpr std::string_view record_name = "ChatRoomRecord";
  template <class Self = ChatRoomRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("advisorIds", &Self::advisor_ids),
        field("createdAt", &Self::created_at),
        field("isSystem", &Self::is_system),
        field("systemType", &Self::system_type),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<ChatRoomRecord>;

}  // namespace zarvo
