// The skills of a chat session: reading its skill state (falling back to the
// older flat name keys), the names a send's task hints ask for, and the
// activation that merges names into the state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"
#include "skills/session_skill_records.h"

namespace zarvo {

// Each name once (ASCII case ignored, first form kept), then sorted stably
// by the ASCII-lower-cased name.
std::vector<std::string> dedupe_names_ignore_case(const std::vector<std::string>& names);

// "activeSkills", "skillNames", "skills", "requiredSkill" (texts or lists)
// and "memberSkillRef" (a text), trimmed, blanks skipped, deduplicated.
std::vector<std::string> collect_requested_skill_names(const Json& metadata);

// The stored state when readable and not empty; else the state the flat keys
// name (reason "legacy-active-skills", no source); else the empty state.
SessionSkillState read_session_skill_state(const std::optional<Json>& metadata);

// The requested names of that state, deduplicated.
std::vector<std::string> requested_skill_names(const std::optional<Json>& metadata);

// The state as the session metadata keeps it (unset as null).
Json session_skill_state_json(const SessionSkillState& state);

// Adds each trimmed name to "requested" and "active" unless present (ASCII
// case ignored), stamps "updatedAt", sorts both lists, and mirrors the active
// names under "activeSkills". Always answers an object.
Json activate_session_skills(const std::optional<Json>& metadata, const std::vector<std::string>& names,
                             SkillActivationSource source, const std::string& reason);

// The same on a stored session (caller holds the store lock): answers the
// session's active names (else its requested ones) and stamps updatedAt.
std::vector<std::string> activate_skills_in_session(ChatSessionRecord& session, const std::vector<std::string>& names,
                                                    SkillActivationSource source, const std::string& reason);

std::string skill_activation_source_name(SkillActivationSource source);

}  // namespace zarvo
