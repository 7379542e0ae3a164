// SpaceRecord: one space, a partition of the user's workspace.
#pragma once

#include <string>
#include <vector>

#include "records/record.h"
#include "records/skill_records.h"

namespace zarvo {

struct SpaceRecord {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  // The switches of the space's own workspace skills while another space is
  // active: the store's skill list holds only the active space's, and these
  // go back into it when the space is entered again.
  std::vector<SkillRecord> kept_skills;

  bool operator==(const SpaceRecord&) const = default;

  static constexpr std::string_view record_name = "SpaceRecord";
  template <class Self = SpaceRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("keptSkills", &Self::kept_skills, kDefault | kOmitEmpty),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<SpaceRecord>;

}  // namespace zarvo
