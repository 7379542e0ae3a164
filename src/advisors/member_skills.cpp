// Member-skill feature flags and metadata keys.
#include "advisors/member_skills.h"

#include <cctype>

namespace zarvo {
namespace {

// "memberRuntimeOverlay" -> "member_runtime_overlay".
std::string snake_case_of(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool member_feature_enabled(const Json& value, std::string_view feature, bool fallback) {
  if (!value.is_object()) return fallback;
  std::string camel(feature);
  std::string snake = snake_case_of(feature);
  const std::string spellings[] = {camel, snake, camel + "_enabled", snake + "_enabled"};
  for (const char* group : {"memberSkillFlags", "featureFlags", "features"}) {
    auto flags = value.find(group);
    if (flags == value.end() || !flags->is_object()) continue;
    for (const std::string& key : spellings) {
      auto flag = flags->find(key);
      if (flag != flags->end() && flag->is_boolean()) return flag->get<bool>();
    }
  }
  return fallback;
}

void clear_member_skill_metadata(Json& metadata) {
  if (!metadata.is_object()) return;
  for (const char* key : {"memberSkillRef", "memberSkillName", "activeSkills", "skillNames", "skills", "sessionSkillState"})
    metadata.erase(key);
}

std::optional<Json> member_runtime_state(const AppStore&, const std::string&) { return std::nullopt; }

}  // namespace zarvo
