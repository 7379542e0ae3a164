// The team tools advertised to the members of a team: each tool's name, what
// it does and whether it changes the session, in their fixed order.
#pragma once

#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

struct TeamToolDescriptor {
  std::string name;
  std::string description;
  bool mutating = false;

  static constexpr std::string_view record_name = "TeamToolDescriptor";
  template <class Self = TeamToolDescriptor>
  static constexpr auto record_fields() {
    return std::tuple{field("name", &Self::name), field("description", &Self::description),
                      field("mutating", &Self::mutating)};
  }
};

// The sixteen descriptors, built anew on each call.
std::vector<TeamToolDescriptor> team_tool_descriptors();
Json team_tool_descriptors_value();

}  // namespace zarvo
