// A server's effective settings read from its record: time-outs, flags and
// the tool policy (which tools are switched on, which need the user's
// approval, per-tool time-outs), with the JSON forms the tool results report.
// All pure; a setting of the wrong JSON type counts as absent.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_write.h"
#include "records/mcp_records.h"

namespace zarvo {

enum class McpToolApprovalMode { Never, Destructive, Always };

constexpr std::array<std::string_view, 3> variant_names(McpToolApprovalMode) {
  return {"never", "destructive", "always"};
}

struct McpPerToolPolicy {
  std::optional<McpToolApprovalMode> approval_mode;
  std::optional<bool> enabled;
  std::optional<uint64_t> tool_timeout_ms;

  bool operator==(const McpPerToolPolicy&) const = default;
};

struct McpToolPolicy {
  McpToolApprovalMode approval_mode = McpToolApprovalMode::Destructive;
  std::vector<std::string> enabled_tools;
  std::vector<std::string> disabled_tools;
  // Keyed by the tool name trimmed and ASCII-lowercased.
  std::map<std::string, McpPerToolPolicy> per_tool;

  bool operator==(const McpToolPolicy&) const = default;
};

struct McpEffectiveServerConfig {
  std::string id;
  std::string name;
  bool enabled = false;
  bool required = false;
  uint64_t startup_timeout_ms = 15000;
  uint64_t tool_timeout_ms = 60000;
  bool supports_parallel_tool_calls = true;
  bool elicitation_pauses_timeout = true;
  McpToolPolicy policy;
};

// Trimmed and ASCII-lowercased: "never"/"none"/"trusted" and
// "always"/"require"/"required"; anything else is destructive.
McpToolApprovalMode parse_mcp_approval_mode(std::string_view text);
Json mcp_approval_mode_to_value(McpToolApprovalMode mode);

// One entry of a policy's "perTool" object: a mode text, or an object with
// "approvalMode" (else "defaultToolsApprovalMode"), "enabled" and
// "toolTimeoutMs". None for a blank name or a value of another type.
std::optional<std::pair<std::string, McpPerToolPolicy>> load_tool_approval_settings(std::string_view name,
                                                                                    const Json& value);

McpEffectiveServerConfig effective_mcp_server_config(const McpServerRecord& record);

// Whether a tool of the server may run without the user's confirmation
// where a new server's default (destructive tools confirmed) asks for it:
// the server's mode or one tool's is "never".
bool mcp_policy_looser_than_default(const McpToolPolicy& policy);

// The effective configuration's two time-outs, read without the rest of it
// (every request on a session waits by one of them).
uint64_t mcp_server_startup_timeout_ms(const McpServerRecord& record);
uint64_t mcp_server_tool_timeout_ms(const McpServerRecord& record);

// The tool's perTool entry (the name trimmed and ASCII-lowercased), or null.
const McpPerToolPolicy* mcp_per_tool_policy(const McpToolPolicy& policy, std::string_view tool_name);

// Whether the server's policy lets the tool run at all (names compared
// trimmed and ASCII-lowercased).
bool is_mcp_tool_enabled(const McpServerRecord& record, std::string_view tool_name);
// The tool's own time-out, else the server's, within 1000..600000 ms.
uint64_t mcp_tool_timeout_ms(const McpServerRecord& record, std::string_view tool_name);

// {approvalMode, enabledTools, disabledTools, perTool}; unset per-tool values are null.
Json mcp_tool_policy_to_value(const McpToolPolicy& policy);

// {id, name, enabled, required, startupTimeoutMs, toolTimeoutMs,
// supportsParallelToolCalls, elicitationPausesTimeout, policy}.
Json mcp_effective_config_to_value(const McpEffectiveServerConfig& config);
// The effective configuration of each record, in order.
Json mcp_effective_configs_to_value(const std::vector<McpServerRecord>& records);

}  // namespace zarvo
