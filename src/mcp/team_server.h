// The team MCP server "zarvo-team": the twelve team tools a collaboration
// member may call, described as MCP tools, and the call of one by name. It
// has no transport of its own; the team runtime publishes the table and
// runs the calls while it holds the store, handing in the team tool
// executor that performs each tool's action on the collaboration lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

struct TeamMcpToolContract {
  std::string name;
  std::string description;
  Json input_schema;
  std::string host_action;
  bool mutating = false;
};

// {"type": "object", "required": [...], "properties": {...}, "additionalProperties": true}.
Json team_object_schema(const std::vector<std::string>& required, Json properties);

// The twelve tools in their fixed order, built anew on each call.
std::vector<TeamMcpToolContract> team_mcp_tool_contracts();

// {"name", "description", "inputSchema", "hostAction", "mutating"}.
Json team_mcp_tool_contract_to_value(const TeamMcpToolContract& contract);
// {"name", "description", "inputSchema"}: the tool as "tools/list" lists it.
Json team_mcp_tool_descriptor(const TeamMcpToolContract& contract);

// Performs one dotted team action ("team.task.update") with its arguments.
using TeamToolExecutor = std::function<Result<Json>(AppStore& store, const std::string& action, const Json& arguments)>;

// Checks and rewrites the arguments, finds the tool by its exact name and
// runs its action; the caller holds the store.
Result<Json> call_team_mcp_tool(AppStore& store, const std::string& tool_name, const Json& arguments,
                                const TeamToolExecutor& execute);

}  // namespace zarvo
