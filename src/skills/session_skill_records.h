// A chat session's skill state, kept in its metadata under
// "sessionSkillState": the skills asked for, those in force and those refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"
#include "records/skill_records.h"

namespace zarvo {

struct SessionSkillRecord {
  std::string skill_name;
  std::optional<SkillActivationSource> source;
  std::optional<std::string> requested_scope;
  std::optional<std::string> reason;

  static constexpr std::string_view record_name = "SessionSkillRecord";
  static constexpr bool record_defaults = true;
  template <class Self = SessionSkillRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("skillName", &R::skill_name),
        field("source", &R::source),
        field("requestedScope", &R::requested_scope),
        field("reason", &R::reason),
    };
  }
};

struct RejectedSkillRecord {
  std::string skill_name;
  std::string reason;

  static constexpr std::string_view record_name = "RejectedSkillRecord";
  static constexpr bool record_defaults = true;
  template <class Self = RejectedSkillRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("skillName", &R::skill_name), field("reason", &R::reason)};
  }
};

struct SessionSkillState {
  std::vector<SessionSkillRecord> requested;
  std::vector<SessionSkillRecord> active;
  std::vector<RejectedSkillRecord> rejected;
  std::string updated_at;

  static constexpr std::string_view record_name = "SessionSkillState";
  static constexpr bool record_defaults = true;
  template <class Self = SessionSkillState>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("requested", &R::requested),
        field("active", &R::active),
        field("rejected", &R::rejected),
        field("updatedAt", &R::updated_at),
    };
  }
};

extern template struct Codec<SessionSkillRecord>;
extern template struct Codec<RejectedSkillRecord>;
extern template struct Codec<SessionSkillState>;

}  // namespace zarvo
