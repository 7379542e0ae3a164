// Advisor listing and seeding.
#include "advisors/advisors_list.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/text_basics.h"
#include "records/advisor_record.h"
#include "records/skill_records.h"
#include "workspace/advisor_folders.h"

namespace zarvo {

namespace {

bool space_seeded(const Json& settings, const std::string& space_id) {
  if (!settings.is_object()) return false;
  auto seeded = settings.find(kAdvisorsSeededSpacesKey);
  if (seeded == settings.end() || !seeded->is_array()) return false;
  return std::find(seeded->begin(), seeded->end(), Json(space_id)) != seeded->end();
}

void mark_space_seeded(Json& settings, const std::string& space_id) {
  if (!settings.is_object()) settings = Json::object();
  Json& seeded = settings[kAdvisorsSeededSpacesKey];
  if (!seeded.is_array()) seeded = Json::array();
  if (std::find(seeded.begin(), seeded.end(), Json(space_id)) == seeded.end()) seeded.push_back(space_id);
}

struct SeedStart {
  bool seeded = true;
  bool wanted = false;
  std::string space_id;
};

}  // namespace

Status seed_advisors_from_workspace(AppState& state) {
  ZARVO_TRY_ASSIGN(SeedStart start, with_store(state, [](const AppStore& store) {
                     SeedStart s;
                     s.space_id = store_active_space_id(store);
                     s.seeded = space_seeded(store_settings(store), s.space_id);
                     s.wanted = !s.seeded && store_list<AdvisorRecord>(store).empty();
                     return s;
                   }));
  if (start.seeded) return {};
  std::vector<AdvisorRecord> loaded;
  if (start.wanted) {
    ZARVO_TRY_ASSIGN(auto root, workspace_root(state));
    loaded = load_advisor_configs(root / "advisors");
  }
  auto changed = change_store(state, [&](AppStore& store) {
    if (store_active_space_id(store) != start.space_id) return StoreChange<bool>{false, false};
    auto& advisors = store_list<AdvisorRecord>(store);
    if (advisors.empty()) advisors = std::move(loaded);
    mark_space_seeded(store_settings(store), start.space_id);
    return StoreChange<bool>{true, true};
  });
  if (!changed.ok()) return Error{changed.error()};
  return {};
}

Result<Json> list_advisor_records(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::vector<const AdvisorRecord*> ordered;
    for (const auto& advisor : store_list<AdvisorRecord>(store)) ordered.push_back(&advisor);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const AdvisorRecord* a, const AdvisorRecord* b) { return a->updated_at > b->updated_at; });
    // A member whose skill the skills list has switched off says so: its
    // distilled skill is ready, but no turn uses it.
    const auto& skills = store_list<SkillRecord>(store);
    auto skill_off = [&](const AdvisorRecord& advisor) {
      if (!advisor.member_skill_ref) return false;
      const std::string ref = trim_text(*advisor.member_skill_ref);
      auto it = std::find_if(skills.begin(), skills.end(), [&](const SkillRecord& skill) { return skill.name == ref; });
      return it != skills.end() && it->disabled.value_or(false);
    };
    Json out = Json::array();
    for (const auto* advisor : ordered) {
      Json value = record_to_value(*advisor);
      if (skill_off(*advisor)) value["memberSkillOff"] = true;
      out.push_back(std::move(value));
    }
    return out;
  });
}

}  // namespace zarvo
