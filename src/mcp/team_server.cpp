// The team MCP server's tool table and its tool call.
#include "mcp/team_server.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

Json string_type() { return Json{{"type", "string"}}; }
Json integer_type() { return Json{{"type", "integer"}}; }
Json object_type() { return Json{{"type", "object"}}; }
Json strings_type() { return Json{{"type", "array"}, {"items", {{"type", "string"}}}}; }
Json objects_type() { return Json{{"type", "array"}, {"items", {{"type", "object"}}}}; }
Json percent_type() { return Json{{"type", "integer"}, {"minimum", 0}, {"maximum", 100}}; }

TeamMcpToolContract contract(std::string name, std::string description, std::string action, bool mutating,
                             std::vector<std::string> required, Json properties) {
  return TeamMcpToolContract{std::move(name), std::move(description),
                             team_object_schema(required, std::move(properties)), std::move(action), mutating};
}

}  // namespace

Json team_object_schema(const std::vector<std::string>& required, Json properties) {
  return Json{{"type", "object"},
              {"required", required},
              {"properties", std::move(properties)},
              {"additionalProperties", true}};
}

std::vector<TeamMcpToolContract> team_mcp_tool_contracts() {
  const Json s = string_type();
  std::vector<TeamMcpToolContract> table;
  table.push_back(contract("team_list_members", "List collaboration members in the current team session.",
                           "team.members.list", false, {"sessionId"}, {{"sessionId", s}}));
  table.push_back(contract("team_match_member", "Rank existing collaboration members for a task objective.",
                           "team.member.match", false, {"sessionId"},
                           {{"sessionId", s},
                            {"title", s},
                            {"objective", s},
                            {"taskType", s},
                            {"requiredCapabilities", strings_type()},
                            {"requiredToolFamilies", strings_type()},
                            {"limit", integer_type()}}));
  table.push_back(contract("team_rename_agent", "Rename or retitle one collaboration member.", "team.member.rename",
                           true, {"sessionId", "memberId", "displayName"},
                           {{"sessionId", s}, {"memberId", s}, {"displayName", s}, {"roleId", s}}));
  table.push_back(contract("team_shutdown_agent", "Mark one collaboration member offline or suspended.",
                           "team.member.shutdown", true, {"sessionId", "memberId"},
                           {{"sessionId", s}, {"memberId", s}, {"status", s}, {"reason", s}}));
  table.push_back(contract("team_list_work_items", "List structured work items in the current team session.",
                           "team.task.list", false, {"sessionId"}, {{"sessionId", s}}));
  table.push_back(contract("team_send_message",
                           "Send a durable mailbox message to another team member or the coordinator.",
                           "team.message.send", true, {"sessionId", "body"},
                           {{"sessionId", s},
                            {"fromMemberId", s},
                            {"toMemberId", s},
                            {"taskId", s},
                            {"subject", s},
                            {"body", s},
                            {"messageType", s},
                            {"payload", object_type()}}));
  table.push_back(contract("team_claim_work_item", "Claim a work item for one member and move it to running.",
                           "team.task.update", true, {"taskId", "memberId"},
                           {{"taskId", s}, {"memberId", s}, {"status", {{"type", "string"}, {"default", "running"}}}}));
  table.push_back(contract("team_update_work_item", "Update task status, progress, blockers, summary, or artifacts.",
                           "team.task.update", true, {"taskId"},
                           {{"taskId", s},
                            {"memberId", s},
                            {"status", s},
                            {"progressPercent", percent_type()},
                            {"resultSummary", s},
                            {"blockedByTaskIds", strings_type()},
                            {"artifacts", objects_type()},
                            {"metadata", object_type()}}));
  table.push_back(contract("team_request_report", "Request a progress report from a member through the team mailbox.",
                           "team.report.request", true, {"sessionId", "toMemberId"},
                           {{"sessionId", s}, {"toMemberId", s}, {"taskId", s}, {"body", s}}));
  table.push_back(contract("team_submit_report",
                           "Submit a structured progress, blocker, completion, or failure report.",
                           "team.report.submit", true, {"sessionId", "memberId", "summary"},
                           {{"sessionId", s},
                            {"memberId", s},
                            {"taskId", s},
                            {"status", s},
                            {"reportType", s},
                            {"summary", s},
                            {"nextAction", s},
                            {"nextSteps", strings_type()},
                            {"progressPercent", percent_type()},
                            {"blockers", strings_type()},
                            {"artifacts", objects_type()},
                            {"artifactIds", strings_type()},
                            {"payload", object_type()}}));
  table.push_back(
      contract("team_save_artifact", "Attach artifact metadata to a task through a structured progress report.",
               "team.artifact.attach", true, {"sessionId", "memberId", "taskId", "artifact"},
               {{"sessionId", s}, {"memberId", s}, {"taskId", s}, {"summary", s}, {"artifact", object_type()}}));
  table.push_back(contract("team_raise_blocker", "Raise a structured blocker report for a task.", "team.blocker.raise",
                           true, {"sessionId", "memberId", "taskId"},
                           {{"sessionId", s},
                            {"memberId", s},
                            {"taskId", s},
                            {"blocker", s},
                            {"summary", s},
                            {"blockers", strings_type()},
                            {"nextSteps", strings_type()}}));
  return table;
}

Json team_mcp_tool_contract_to_value(const TeamMcpToolContract& contract) {
  return Json{{"name", contract.name},
              {"description", contract.description},
              {"inputSchema", contract.input_schema},
              {"hostAction", contract.host_action},
              {"mutating", contract.mutating}};
}

Json team_mcp_tool_descriptor(const TeamMcpToolContract& contract) {
  return Json{{"name", contract.name}, {"description", contract.description}, {"inputSchema", contract.input_schema}};
}

Result<Json> call_team_mcp_tool(AppStore& store, const std::string& tool_name, const Json& arguments,
                                const TeamToolExecutor& execute) {
  Json args = arguments;
  if (!args.is_object()) return make_error("MCP tool arguments must be a JSON object");
  if (tool_name == "team_claim_work_item" && !args.contains("status")) args["status"] = "running";
  if (tool_name == "team_save_artifact") {
    auto artifact = args.find("artifact");
    if (artifact == args.end()) return make_error("team_save_artifact requires artifact");
    Json value = *artifact;
    args.erase(artifact);
    args["reportType"] = "artifact";
    args["status"] = "running";
    std::string summary;
    if (auto given = arguments.find("summary"); given != arguments.end() && given->is_string())
      summary = trim_text(given->get<std::string>());
    args["summary"] = summary.empty() ? std::string("Artifact saved by team member") : summary;
    args["artifacts"] = Json::array({std::move(value)});
  }
  for (const TeamMcpToolContract& contract : team_mcp_tool_contracts()) {
    if (contract.name == tool_name) return execute(store, contract.host_action, args);
  }
  return make_error("unsupported zarvo-team MCP tool: " + tool_name);
}

}  // namespace zarvo
