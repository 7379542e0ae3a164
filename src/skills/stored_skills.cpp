// Copying and replacing the store's skill list.
#include "skills/stored_skills.h"

#include "app_state/store_access.h"

namespace zarvo {

Result<std::vector<SkillRecord>> stored_skill_records(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<SkillRecord>(store); });
}

Status replace_stored_skills(AppState& state, std::vector<SkillRecord> skills) {
  auto done = change_store(state, [&](AppStore& store) {
    store_list<SkillRecord>(store) = std::move(skills);
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return {};
}

}  // namespace zarvo
