// Member-skill switches and metadata of a session's team member: the feature
// flags read from settings, the metadata keys a member skill adds, and the
// member's skill state (not tracked yet, so none).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// The flag under `memberSkillFlags`, `featureFlags` or `features` of `value`,
// spelled as given, in snake_case or with "_enabled"; else `fallback`.
bool member_feature_enabled(const Json& value, std::string_view feature, bool fallback);
// Removes the keys a member skill adds to session metadata.
void clear_member_skill_metadata(Json& metadata);
// Sets "memberSkillRef" in the metadata object and activates that skill in
// its session skill state with the source "advisor-member-skill".
void member_skill_ref_for_session(Json& metadata, const std::string& skill_ref);
// The member-skill state of the session's member. Store lock held.
std::optional<Json> member_runtime_state(const AppStore& store, const std::string& session_id);

}  // namespace zarvo
