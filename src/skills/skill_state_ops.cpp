// Skill list operations under the store lock.
#include "skills/skill_state_ops.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "skills/skill_catalog.h"
#include "skills/skill_catalog_turn.h"

namespace zarvo {

namespace {

template <class Member>
std::optional<SkillRecord> first_with(const AppStore& store, Member member, const std::string& value) {
  for (const SkillRecord& skill : store_list<SkillRecord>(store))
    if (skill.*member == value) return skill;
  return std::nullopt;
}

}  // namespace

Json skill_refusal(const std::string& text) { return Json{{"success", false}, {"error", text}}; }

Result<std::set<std::string>> stored_skill_names_lowercase(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::set<std::string> names;
    for (const SkillRecord& skill : store_list<SkillRecord>(store)) names.insert(text_ascii_lower(skill.name));
    return names;
  });
}

Result<SkillsListView> skills_list_snapshot(const AppState& state, const std::string& folder_fingerprint,
                                            bool include_body) {
  return with_store(state, [&](const AppStore& store) {
    return list_skills_view(store_list<SkillRecord>(store), folder_fingerprint, include_body);
  });
}

Result<std::optional<SkillRecord>> find_skill_record_by_name(const AppState& state, const std::string& name) {
  return with_store(state, [&](const AppStore& store) { return first_with(store, &SkillRecord::name, name); });
}

Result<std::optional<SkillRecord>> find_skill_record_by_location(const AppState& state, const std::string& location) {
  return with_store(state, [&](const AppStore& store) { return first_with(store, &SkillRecord::location, location); });
}

Result<Json> set_skill_disabled(AppState& state, const std::string& name, bool disable) {
  // A load under way would store its merge over the switch.
  SkillCatalogTurn turn;
  // Switching on is the user's word on the files there now, not on those
  // the catalog last read: they are read first, outside the store lock.
  std::optional<std::string> files_now;
  if (!disable) {
    ZARVO_TRY_ASSIGN(files_now, skill_files_fingerprint_now(state, name));
  }
  return change_store(state, [&](AppStore& store) -> Json {
    auto& skills = store_list<SkillRecord>(store);
    auto it = std::find_if(skills.begin(), skills.end(), [&](const SkillRecord& skill) { return skill.name == name; });
    if (it == skills.end()) return skill_refusal("技能不存在");
    if (is_builtin_skill(*it) && disable) {
      it->disabled = false;
      return skill_refusal("内置技能不可关闭");
    }
    it->disabled = disable;
    // The user's switch is their review of a skill found in the workspace,
    // of the files there at the switch.
    it->newly_found.reset();
    if (disable) {
      it->enabled_fingerprint.reset();
    } else {
      if (files_now) it->files_fingerprint = files_now;
      it->enabled_fingerprint = it->files_fingerprint;
    }
    return Json{{"success", true}};
  });
}

Status mark_skill_for_review(AppState& state, const std::string& name) {
  SkillCatalogTurn turn;
  auto marked = change_store(state, [&](AppStore& store) {
    auto& skills = store_list<SkillRecord>(store);
    auto it = std::find_if(skills.begin(), skills.end(), [&](const SkillRecord& skill) {
      return text_ascii_lower(trim_view(skill.name)) == text_ascii_lower(trim_view(name));
    });
    if (it == skills.end() || is_builtin_skill(*it)) return false;
    it->disabled = true;
    it->newly_found = true;
    it->enabled_fingerprint.reset();
    return true;
  });
  if (!marked.ok()) return Error{marked.error()};
  return {};
}

std::string resolve_skill_removal_scope(const std::optional<std::string>& requested,
                                        const std::optional<std::string>& source_scope) {
  if (requested) return *requested;
  if (source_scope && *source_scope == "workspace") return "workspace";
  return "user";
}

}  // namespace zarvo
