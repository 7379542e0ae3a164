// The store's skill list, copied out and replaced under the store lock.
#pragma once

#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/skill_records.h"

namespace zarvo {

// A copy of the stored list ("状态锁已损坏" when the lock is broken).
Result<std::vector<SkillRecord>> stored_skill_records(const AppState& state);
// Replaces the stored list; prunes and schedules a save like every change.
Status replace_stored_skills(AppState& state, std::vector<SkillRecord> skills);

}  // namespace zarvo
