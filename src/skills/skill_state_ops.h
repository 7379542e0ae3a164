// The small operations the skills channels run on the store's skill list
// under the store lock: the installed names, the list snapshot, the lookups,
// the on/off switch; and the scope a removal takes.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/skill_records.h"
#include "skills/skill_list_view.h"

namespace zarvo {

// Every stored name, ASCII lower-cased.
Result<std::set<std::string>> stored_skill_names_lowercase(const AppState& state);
Result<SkillsListView> skills_list_snapshot(const AppState& state, const std::string& folder_fingerprint,
                                            bool include_body);
// Exact, case-sensitive matches; the first record wins.
Result<std::optional<SkillRecord>> find_skill_record_by_name(const AppState& state, const std::string& name);
Result<std::optional<SkillRecord>> find_skill_record_by_location(const AppState& state, const std::string& location);
// {"success": true}, or a refusal reply ("技能不存在", "内置技能不可关闭");
// a save is scheduled in every outcome.
// Switching on records the fingerprint of the skill's files as they are at
// the switch as the user's; switching off drops it.
Result<Json> set_skill_disabled(AppState& state, const std::string& name, bool disable);
// A skill another program than the user's window made or rewrote: off and
// marked new until the user switches it (name compared ignoring ASCII case;
// built-in and unknown skills are left alone).
Status mark_skill_for_review(AppState& state, const std::string& name);
// The requested scope when given, else "workspace" for a workspace skill, else "user".
std::string resolve_skill_removal_scope(const std::optional<std::string>& requested,
                                        const std::optional<std::string>& source_scope);

// {"success": false, "error": text}
Json skill_refusal(const std::string& text);

}  // namespace zarvo
