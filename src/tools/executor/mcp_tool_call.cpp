// The steps of one MCP tool call. A confirmation counts only for the same
// approval key, session and arguments: call ids are the model's text and
// some loops number them per response, so an id alone would let one
// confirmation approve later calls of any tool with any arguments.
#include "tools/executor/mcp_tool_call.h"

#include <algorithm>

#include "app_state/approval_access.h"
#include "helpers/siphash13.h"
#include "mcp/mcp_servers.h"
#include "tools/executor/mcp_call_steps.h"

namespace zarvo {

namespace {

struct McpCallNames {
  std::string call_id;
  std::string tool_name;  // as routed

  Json payload(const McpToolDescriptor& entry) const {
    return Json{{"callId", call_id},
                {"toolName", tool_name},
                {"serverId", entry.server_id},
                {"serverName", entry.server_name},
                {"rawToolName", entry.raw_tool_name}};
  }
};

Json server_payload(const McpToolDescriptor& entry) {
  return Json{{"serverId", entry.server_id}, {"serverName", entry.server_name}, {"rawToolName", entry.raw_tool_name}};
}

bool confirms_this_call(const RuntimeApprovalRecord& record, const std::string& key,
                        const std::optional<std::string>& session_id, const std::string& digest) {
  if (record.confirmed != true || record.source_key != key || record.session_id != session_id) return false;
  if (!record.metadata || !record.metadata->is_object()) return false;
  auto filed = record.metadata->find("argumentsDigest");
  return filed != record.metadata->end() && filed->is_string() && *filed == digest;
}

Result<bool> is_call_confirmed(AppState& state, const std::string& key, const std::optional<std::string>& session_id,
                               const std::string& digest) {
  auto snapshot = runtime_approval_snapshot(state);
  if (!snapshot.ok()) return std::move(snapshot).take_error();
  const auto& recent = snapshot.value().recent;
  return std::any_of(recent.begin(), recent.end(), [&](const RuntimeApprovalRecord& record) {
    return confirms_this_call(record, key, session_id, digest);
  });
}

RuntimeApprovalRecord approval_record(const InteractiveToolContext& ctx, const McpToolDescriptor& entry,
                                      const McpCallNames& names, const McpToolPolicy& policy, const Json& arguments) {
  const std::string key = mcp_approval_key(entry, names.call_id);
  RuntimeApprovalDetails details;
  details.type = "mcp_tool";
  details.title = "调用 MCP 工具 " + entry.raw_tool_name;
  details.description = names.tool_name + " 将调用 MCP server " + entry.server_name + " 的工具 " + entry.raw_tool_name;
  details.impact = entry.counts_as_destructive() ? "该 MCP 工具声明为 destructive，可能修改外部系统或本地数据。"
                                                 : "该 MCP server 策略要求调用前确认。";
  RuntimeApprovalRecord record = new_runtime_approval(key, "mcp_tool", key, names.tool_name, std::move(details));
  record = runtime_approval_with_refs(std::move(record), ctx.session_id, std::nullopt, std::nullopt, names.call_id);
  Json metadata = server_payload(entry);
  metadata["callableName"] = entry.callable_name;
  metadata["approvalMode"] = mcp_approval_mode_to_value(policy.approval_mode);
  metadata["argumentsDigest"] = mcp_arguments_digest(arguments);
  return runtime_approval_with_metadata(std::move(record), std::move(metadata));
}

Error request_approval(const InteractiveToolContext& ctx, const McpToolDescriptor& entry, const McpCallNames& names,
                       const McpToolPolicy& policy, const Json& arguments) {
  auto registered = register_runtime_approval(ctx.state, approval_record(ctx, entry, names, policy, arguments));
  if (!registered.ok()) return std::move(registered).take_error();
  const Json approval = runtime_approval_record_to_value(registered.value());
  Json event = names.payload(entry);
  event["approval"] = approval;
  emit_mcp_event(ctx, "runtime:mcp-tool-approval-required", std::move(event));
  Json trace = server_payload(entry);
  trace["approval"] = approval;
  record_tool_trace(ctx, "mcp.tool.approval_required", names.call_id, names.tool_name, false, std::move(trace));
  Json refusal{
      {"ok", false},
      {"tool", names.tool_name},
      {"error",
       {{"code", "MCP_APPROVAL_REQUIRED"},
        {"message", "MCP tool call requires approval before execution"},
        {"retryable", true},
        {"approval", approval}}},
  };
  return make_error(json_compact_text(refusal), ErrorKind::Refused);
}

}  // namespace

std::string mcp_approval_key(const McpToolDescriptor& entry, const std::string& call_id) {
  return "mcp:" + entry.server_id + ":" + entry.raw_tool_name + ":" + call_id;
}

std::string mcp_arguments_digest(const Json& arguments) {
  SipHash13 hash;
  hash.write(json_compact_text(arguments));
  return hash.finish_hex();
}

bool mcp_call_needs_approval(const McpServerRecord& record, const McpToolPolicy& policy,
                             const McpToolDescriptor& entry) {
  if (!is_mcp_tool_enabled(record, entry.raw_tool_name)) return true;
  McpToolApprovalMode mode = policy.approval_mode;
  const McpPerToolPolicy* per_tool = mcp_per_tool_policy(policy, entry.raw_tool_name);
  if (per_tool && per_tool->approval_mode) mode = *per_tool->approval_mode;
  switch (mode) {
    case McpToolApprovalMode::Never: return false;
    case McpToolApprovalMode::Always: return true;
    case McpToolApprovalMode::Destructive: return entry.counts_as_destructive();
  }
  return true;
}

Result<Json> run_mcp_tool_call(const InteractiveToolContext& ctx, const McpToolDescriptor& entry,
                               const ToolRouteOutcome& route, const McpClientCalls& client) {
  auto servers = load_mcp_server_records(ctx.state);
  if (!servers.ok()) return std::move(servers).take_error();
  auto record = std::find_if(servers.value().begin(), servers.value().end(),
                             [&](const McpServerRecord& server) { return server.id == entry.server_id; });
  if (record == servers.value().end()) return make_error("MCP server `" + entry.server_id + "` is not configured");
  const McpEffectiveServerConfig config = effective_mcp_server_config(*record);
  const McpCallNames names{effective_call_id(ctx, route.normalized_tool_name), route.normalized_tool_name};

  if (mcp_call_needs_approval(*record, config.policy, entry)) {
    auto confirmed = is_call_confirmed(ctx.state, mcp_approval_key(entry, names.call_id), ctx.session_id,
                                       mcp_arguments_digest(route.arguments));
    if (!confirmed.ok()) return std::move(confirmed).take_error();
    if (!confirmed.value()) return request_approval(ctx, entry, names, config.policy, route.arguments);
  }

  Json start = names.payload(entry);
  start["toolTimeoutMs"] = config.tool_timeout_ms;
  emit_mcp_event(ctx, "runtime:mcp-tool-start", std::move(start));
  Json start_trace = server_payload(entry);
  start_trace["toolTimeoutMs"] = config.tool_timeout_ms;
  start_trace["elicitationPausesTimeout"] = config.elicitation_pauses_timeout;
  record_tool_trace(ctx, "mcp.tool.start", names.call_id, names.tool_name, true, std::move(start_trace));

  auto answer = client.call_tool(ctx.state, servers.value(), entry, route.arguments);
  if (!answer.ok()) {
    Json end = names.payload(entry);
    end["success"] = false;
    end["error"] = answer.error();
    emit_mcp_event(ctx, "runtime:mcp-tool-end", std::move(end));
    Json end_trace = server_payload(entry);
    end_trace["error"] = answer.error();
    record_tool_trace(ctx, "mcp.tool.end", names.call_id, names.tool_name, false, std::move(end_trace));
    return std::move(answer).take_error();
  }

  Json result = server_payload(entry);
  result["success"] = true;
  result["kind"] = "mcp_tool";
  result["toolName"] = entry.callable_name;
  result["policy"] = mcp_tool_policy_to_value(config.policy);
  result["toolTimeoutMs"] = config.tool_timeout_ms;
  result["response"] = answer.value().response;
  result["session"] = mcp_session_snapshot_to_value(answer.value().session);
  result["capabilities"] = mcp_capability_brief_value(answer.value().capabilities);
  Json end = names.payload(entry);
  end["success"] = true;
  emit_mcp_event(ctx, "runtime:mcp-tool-end", std::move(end));
  Json end_trace = server_payload(entry);
  end_trace["session"] = result["session"];
  end_trace["capabilities"] = mcp_capability_snapshot_to_value(answer.value().capabilities);
  record_tool_trace(ctx, "mcp.tool.end", names.call_id, names.tool_name, true, std::move(end_trace));
  return result;
}

}  // namespace zarvo
