// Session skill state: reading, legacy fall-back and activation.
#include "skills/session_skills.h"

#include <algorithm>

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"

namespace zarvo {

template struct Codec<SessionSkillRecord>;
template struct Codec<RejectedSkillRecord>;
template struct Codec<SessionSkillState>;

namespace {

bool has_name(const std::vector<std::string>& names, std::string_view name) {
  const std::string key = text_ascii_lower(name);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& known) { return text_ascii_lower(known) == key; });
}

void take_text(std::vector<std::string>& out, const Json& value) {
  if (!value.is_string()) return;
  std::string name = trim_text(value.get<std::string>());
  if (!name.empty()) out.push_back(std::move(name));
}

template <class Rec>
void sort_by_lower_skill_name(std::vector<Rec>& records) {
  std::stable_sort(records.begin(), records.end(), [](const Rec& a, const Rec& b) {
    return text_ascii_lower(a.skill_name) < text_ascii_lower(b.skill_name);
  });
}

template <class Rec>
bool holds_name(const std::vector<Rec>& records, std::string_view name) {
  const std::string key = text_ascii_lower(name);
  return std::any_of(records.begin(), records.end(),
                     [&](const Rec& r) { return text_ascii_lower(r.skill_name) == key; });
}


Json session_skill_record_json(const SessionSkillRecord& record) {
  Json out = Json::object();
  out["skillName"] = record.skill_name;
  out["source"] = record.source ? Json(skill_activation_source_name(*record.source)) : Json(nullptr);
  out["requestedScope"] = text_or_null(record.requested_scope);
  out["reason"] = text_or_null(record.reason);
  return out;
}

}  // namespace

std::vector<std::string> dedupe_names_ignore_case(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& name : names)
    if (!has_name(kept, name)) kept.push_back(name);
  std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
    return text_ascii_lower(a) < text_ascii_lower(b);
  });
  return kept;
}

std::vector<std::string> collect_requested_skill_names(const Json& metadata) {
  std::vector<std::string> taken;
  if (!metadata.is_object()) return taken;
  for (const char* key : {"activeSkills", "skillNames", "skills", "requiredSkill"}) {
    auto it = metadata.find(key);
    if (it == metadata.end()) continue;
    if (it->is_array())
      for (const Json& item : *it) take_text(taken, item);
    else take_text(taken, *it);
  }
  if (auto it = metadata.find("memberSkillRef"); it != metadata.end()) take_text(taken, *it);
  return dedupe_names_ignore_case(taken);
}

SessionSkillState read_session_skill_state(const std::optional<Json>& metadata) {
  SessionSkillState out;
  if (!metadata || !metadata->is_object()) return out;
  if (auto it = metadata->find("sessionSkillState"); it != metadata->end()) {
    auto stored = read_record_value<SessionSkillState>(*it);
    if (stored.ok() && (!stored->requested.empty() || !stored->active.empty() || !stored->rejected.empty()))
      return std::move(stored).value();
  }
  for (const std::string& name : collect_requested_skill_names(*metadata)) {
    SessionSkillRecord record;
    record.skill_name = name;
    record.requested_scope = "session";
    record.reason = "legacy-active-skills";
    out.requested.push_back(record);
  }
  out.active = out.requested;
  return out;
}

std::vector<std::string> requested_skill_names(const std::optional<Json>& metadata) {
  std::vector<std::string> names;
  for (const SessionSkillRecord& record : read_session_skill_state(metadata).requested)
    names.push_back(record.skill_name);
  return dedupe_names_ignore_case(names);
}

Json session_skill_state_json(const SessionSkillState& state) {
  Json requested = Json::array();
  for (const SessionSkillRecord& r : state.requested) requested.push_back(session_skill_record_json(r));
  Json active = Json::array();
  for (const SessionSkillRecord& r : state.active) active.push_back(session_skill_record_json(r));
  Json rejected = Json::array();
  for (const RejectedSkillRecord& r : state.rejected)
    rejected.push_back(Json{{"skillName", r.skill_name}, {"reason", r.reason}});
  Json out = Json::object();
  out["requested"] = std::move(requested);
  out["active"] = std::move(active);
  out["rejected"] = std::move(rejected);
  out["updatedAt"] = state.updated_at;
  return out;
}

Json activate_session_skills(const std::optional<Json>& metadata, const std::vector<std::string>& names,
                             SkillActivationSource source, const std::string& reason) {
  Json object = metadata && metadata->is_object() ? *metadata : Json::object();
  SessionSkillState state = read_session_skill_state(object);
  for (const std::string& raw : names) {
    std::string name = trim_text(raw);
    if (name.empty()) continue;
    SessionSkillRecord record{name, source, std::string("session"), reason};
    if (!holds_name(state.requested, name)) state.requested.push_back(record);
    if (!holds_name(state.active, name)) state.active.push_back(record);
  }
  state.updated_at = now_millis_text();
  sort_by_lower_skill_name(state.requested);
  sort_by_lower_skill_name(state.active);
  Json active_names = Json::array();
  for (const SessionSkillRecord& record : state.active) active_names.push_back(record.skill_name);
  object["sessionSkillState"] = session_skill_state_json(state);
  object["activeSkills"] = std::move(active_names);
  return object;
}

std::vector<std::string> activate_skills_in_session(ChatSessionRecord& session, const std::vector<std::string>& names,
                                                    SkillActivationSource source, const std::string& reason) {
  session.metadata = activate_session_skills(session.metadata, names, source, reason);
  std::vector<std::string> active;
  for (const SessionSkillRecord& record : read_session_skill_state(session.metadata).active)
    active.push_back(record.skill_name);
  active = dedupe_names_ignore_case(active);
  if (active.empty()) active = requested_skill_names(session.metadata);
  session.updated_at = now_millis_text();
  return active;
}

std::string skill_activation_source_name(SkillActivationSource source) {
  return std::string(variant_names(SkillActivationSource{})[static_cast<size_t>(source)]);
}

}  // namespace zarvo
