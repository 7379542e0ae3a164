// The store operations on advisor records: create, update, delete, the
// look-ups around them, and the knowledge file names an advisor lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/advisor_record.h"

namespace zarvo {

// A new advisor from the payload's trimmed texts (defaults for the rest),
// appended to the store. Its id is "advisor-<ms>", the next free millisecond.
Result<AdvisorRecord> create_advisor_record(AppState& state, const Json& payload);
// {"success": true, "advisor"} or {"success": false, "error": "成员不存在"}.
Result<Json> update_advisor_record(AppState& state, const std::string& id, const Json& payload);
// Removes the advisor, its videos and its id from every chat room; {"success": true}.
Result<Json> delete_advisor_record(AppState& state, const std::string& id);
Result<std::optional<std::string>> lookup_advisor_member_skill_ref(const AppState& state, const std::string& id);
// True when no advisor has the id or its memberSkillRef is absent or blank.
Result<bool> advisor_member_skill_missing(const AppState& state, const std::string& id);

Result<bool> advisor_exists(const AppState& state, const std::string& id);
// Appends the names not yet listed; {"success": true, "files": names} or the not-found object.
Result<Json> add_advisor_knowledge_files(AppState& state, const std::string& id, const std::vector<std::string>& names);
Result<uint64_t> advisor_knowledge_file_count(const AppState& state, const std::string& id);
Result<Json> remove_advisor_knowledge_file(AppState& state, const std::string& id, const std::string& name);
// {"path", "name"} for each path.
Json picked_path_entries(const std::vector<std::string>& paths);

}  // namespace zarvo
