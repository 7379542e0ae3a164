// Requested and active skills of chat sessions.
#include "skills/session_skills.h"

#include <algorithm>

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

void add_unique(std::vector<std::string>& names, const std::string& raw) {
  std::string name = trim_text(raw);
  if (name.empty()) return;
  std::string key = text_ascii_lower(name);
  for (const std::string& known : names)
    if (text_ascii_lower(known) == key) return;
  names.push_back(std::move(name));
}

void add_texts(std::vector<std::string>& names, const Json* value) {
  if (!value) return;
  if (value->is_string()) add_unique(names, value->get<std::string>());
  if (!value->is_array()) return;
  for (const Json& item : *value)
    if (item.is_string()) add_unique(names, item.get<std::string>());
}

const Json* member_of(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::vector<std::string> collect_requested_skill_names(const Json& hints) {
  std::vector<std::string> names;
  for (const char* key : {"activeSkills", "skillNames", "skills", "requiredSkill", "memberSkillRef"})
    add_texts(names, member_of(hints, key));
  return names;
}

std::vector<std::string> activate_chat_session_skills(ChatSessionRecord& session, const std::vector<std::string>& names,
                                                      int activation, const std::string& source) {
  Json metadata = session.metadata && session.metadata->is_object() ? *session.metadata : Json::object();
  Json state = metadata.contains("sessionSkillState") && metadata["sessionSkillState"].is_object()
                   ? metadata["sessionSkillState"]
                   : Json::object();
  Json active = state.contains("active") && state["active"].is_array() ? state["active"] : Json::array();
  std::vector<std::string> active_names;
  add_texts(active_names, member_of(metadata, "activeSkills"));
  int64_t now = now_millis();
  for (const std::string& name : names) {
    std::string key = text_ascii_lower(name);
    auto same = [&](const Json& entry) {
      const Json* skill = member_of(entry, "skillName");
      return skill && skill->is_string() && text_ascii_lower(skill->get<std::string>()) == key;
    };
    Json entry{{"skillName", name}, {"activation", activation}, {"source", source}, {"activatedAt", now}};
    auto found = std::find_if(active.begin(), active.end(), same);
    if (found != active.end())
      *found = std::move(entry);
    else
      active.push_back(std::move(entry));
    add_unique(active_names, name);
  }
  state["active"] = std::move(active);
  metadata["sessionSkillState"] = std::move(state);
  metadata["activeSkills"] = active_names;
  session.metadata = std::move(metadata);
  session.updated_at = now_millis_text();
  return active_names;
}

std::vector<std::string> session_skills_prompt(const std::vector<SkillRecord>& skills, const std::string&,
                                               const std::optional<Json>& metadata) {
  std::vector<std::string> requested;
  if (metadata) add_texts(requested, member_of(*metadata, "activeSkills"));
  std::vector<std::string> active;
  for (const std::string& name : requested) {
    std::string key = text_ascii_lower(name);
    for (const SkillRecord& skill : skills) {
      if (text_ascii_lower(trim_view(skill.name)) != key || skill.disabled.value_or(false)) continue;
      active.push_back(skill.name);
      break;
    }
  }
  return active;
}

}  // namespace zarvo
