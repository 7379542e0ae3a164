// Member-skill feature flags and metadata keys.
#include "advisors/member_skills.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "app_state/session_lookup.h"
#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "records/advisor_record.h"
#include "records/chat_records.h"
#include "records/skill_records.h"
#include "skills/session_skills.h"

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
  // The flag's own key; the four member-skill flags also answer to their
  // snake_case key and that key followed by "_enabled".
  std::vector<std::string> keys{std::string(feature)};
  for (std::string_view member_flag :
       {"memberToolPolicy", "memberRuntimeOverlay", "memberSkillAutoRefresh", "memberSkillDistillation"}) {
    if (feature != member_flag) continue;
    keys.push_back(snake_case_of(feature));
    keys.push_back(keys.back() + "_enabled");
  }
  auto first_boolean = [&keys](const Json& object) -> std::optional<bool> {
    for (const std::string& key : keys) {
      auto flag = object.find(key);
      if (flag != object.end() && flag->is_boolean()) return flag->get<bool>();
    }
    return std::nullopt;
  };
  // A boolean directly in the settings beats any nested one.
  if (auto direct = first_boolean(value)) return *direct;
  for (const char* group : {"memberSkillFlags", "featureFlags", "features"}) {
    auto flags = value.find(group);
    if (flags == value.end() || !flags->is_object()) continue;
    if (auto nested = first_boolean(*flags)) return *nested;
  }
  return fallback;
}

void clear_member_skill_metadata(Json& metadata) {
  if (!metadata.is_object()) return;
  for (const char* key :
       {"memberSkillRef", "memberSkillName", "activeSkills", "skillNames", "skills", "sessionSkillState"})
    metadata.erase(key);
}

std::optional<Json> member_runtime_state(const AppStore& store, const std::string& session_id) {
  const ChatSessionRecord* session = find_chat_session(store, session_id);
  if (!session || !session->metadata) return std::nullopt;
  const Json& metadata = *session->metadata;
  auto text_member = [&metadata](const char* key) -> std::optional<std::string> {
    if (!metadata.is_object()) return std::nullopt;
    auto it = metadata.find(key);
    if (it == metadata.end() || !it->is_string() || is_blank(it->get<std::string>())) return std::nullopt;
    return trim_text(it->get<std::string>());
  };
  std::optional<std::string> advisor_id = text_member("advisorId");
  std::optional<std::string> skill_ref = text_member("memberSkillRef");
  const AdvisorRecord* advisor = nullptr;
  if (advisor_id)
    for (const auto& a : store_list<AdvisorRecord>(store))
      if (a.id == *advisor_id) {
        advisor = &a;
        break;
      }
  if (!skill_ref && advisor && advisor->member_skill_ref) skill_ref = advisor->member_skill_ref;
  if (!advisor_id && !skill_ref) return std::nullopt;
  Json active = Json::array();
  bool ref_active = false;
  for (const auto& skill : read_session_skill_state(session->metadata).active) {
    active.push_back(skill.skill_name);
    if (skill_ref && text_ascii_lower(skill.skill_name) == text_ascii_lower(*skill_ref)) ref_active = true;
  }
  auto or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(); };
  Json reason = !skill_ref ? Json("member_skill_ref_missing") : ref_active ? Json() : Json("member_skill_not_active");
  return Json{{"sessionId", session_id},
              {"advisorId", or_null(advisor_id)},
              {"memberSkillRef", or_null(skill_ref)},
              {"memberSkillVersion", advisor ? or_null(advisor->member_skill_version) : Json()},
              {"memberSkillStatus", advisor ? or_null(advisor->member_skill_status) : Json()},
              {"activeSkillNames", active},
              {"fallbackReason", reason}};
}

void member_skill_ref_for_session(Json& metadata, const std::string& skill_ref) {
  Json object = metadata.is_object() ? metadata : Json::object();
  object["memberSkillRef"] = skill_ref;
  metadata =
      activate_session_skills(object, {skill_ref}, SkillActivationSource::kContextDefault, "advisor-member-skill");
}

}  // namespace zarvo
