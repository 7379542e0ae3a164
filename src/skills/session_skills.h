// The skills of a chat session: which skill names a send's task hints ask
// for, recording them as the session's active skills, and the active skills
// a session has for a runtime mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chat/chat_records.h"
#include "json/json_write.h"
#include "skills/skill_records.h"

namespace zarvo {

// The names under "activeSkills", "skillNames", "skills" (texts or lists of
// texts), "requiredSkill" and "memberSkillRef", trimmed, each once ignoring
// letter case, in that order.
std::vector<std::string> collect_requested_skill_names(const Json& hints);
// Merges the names into the metadata's "sessionSkillState" ("active": one
// {skillName, activation, source, activatedAt} each) and "activeSkills",
// stamps updatedAt, and answers the names now active.
std::vector<std::string> activate_chat_session_skills(ChatSessionRecord& session, const std::vector<std::string>& names,
                                                      int activation, const std::string& source);
// The session's active skill names that the catalog holds and has not
// disabled. The runtime mode does not narrow them yet.
std::vector<std::string> session_skills_prompt(const std::vector<SkillRecord>& skills, const std::string& runtime_mode,
                                               const std::optional<Json>& metadata);

}  // namespace zarvo
