// The team tools a team member, the team MCP server or the front end runs
// against a collaboration session ("team.task.update" and the others): each
// a synchronous read or change of the store's collaboration lists through the
// collaboration operations, answered as the records' JSON.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

inline constexpr size_t kTeamToolCount = 21;
// Read messages a mailbox cleanup keeps unless told otherwise.
inline constexpr size_t kDefaultKeptReadMessages = 500;
inline constexpr const char* kDefaultBlockerText = "任务被阻塞";

// Runs one team tool on the store the caller has locked: the name must be one
// of the 21 exactly ("unsupported team tool action: <name>"); the
// operations' errors come back unchanged. No lock, no I/O, no save.
Result<Json> execute_team_tool(AppStore& store, const std::string& action, const Json& input);

// Whether the name is one of the tools `execute_team_tool` runs.
bool is_team_tool_name(std::string_view name);

}  // namespace zarvo
