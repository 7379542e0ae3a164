// The tool policy of one session turn: which built-in tools the model sees,
// which workflow actions Operate exposes directly and which stay deferred for
// tool search, which MCP tools are direct, and the fingerprint of that plan.
// Computed afresh for every request and every routed call; never stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "mcp/mcp_tool_descriptor.h"
#include "tools/catalog/action_catalog.h"
#include "tools/catalog/builtin_tools.h"

namespace zarvo {

struct AppState;
struct AppStore;

// A workflow action the session knows but reaches only through tool search:
// an owned copy of the row's data, without its schema builder.
struct DeferredAction {
  std::string name;
  std::string namespace_name;
  std::string description;
  std::vector<std::string> runtime_modes;
  bool mutating = false;
  bool concurrency_safe = false;
};

// The row's data as a deferred action.
DeferredAction deferred_action_of(const ActionDescriptor& action);

struct SessionToolPolicy {
  // The mode in the policy's normal form (the chat aliases read "team").
  std::string runtime_mode;
  // Tool families of the turn: "shell", "resource", "workflow".
  std::vector<std::string> internal_tools;
  std::vector<ToolSpec> visible_tools;
  std::vector<ActionDescriptor> direct_actions;
  std::vector<DeferredAction> deferred_actions;
  // Distinct namespaces of the deferred actions, ascending.
  std::vector<std::string> deferred_namespaces;
  std::vector<McpToolDescriptor> direct_mcp_tools;
  std::vector<McpToolDescriptor> deferred_mcp_tools;
  // Distinct server ids of all MCP tools kept, direct and deferred, ascending.
  std::vector<std::string> mcp_namespaces;
  std::vector<std::string> allowed_write_targets;
  // "direct", "deferred" or empty (no MCP tools).
  std::string mcp_exposure_mode;
  // 16 lowercase hexadecimal digits over every input that shapes the plan.
  std::string fingerprint;
  std::optional<std::string> mcp_inventory_fingerprint;
};

struct SessionToolPolicyRequest {
  std::optional<uint64_t> max_direct_actions;
  std::string runtime_mode;
  std::vector<std::string> active_skills;
  std::optional<std::string> session_id;
  std::optional<Json> session_metadata;
  std::optional<std::vector<std::string>> internal_tools;
  std::optional<std::string> task_intent;
  std::optional<McpToolListing> mcp_listing;
};

// The mode text in the policy's normal form: trimmed; empty, "chat",
// "default" and "chatroom" read "team", "image_generation" reads
// "image-generation"; anything else unchanged.
std::string normalize_policy_runtime_mode(const std::string& runtime_mode);

// The session's policy from its metadata, skills and member switches. The
// caller holds the store lock. Never fails.
SessionToolPolicy resolve_member_tool_policy(const AppStore& store, const std::string& runtime_mode,
                                             const std::optional<std::string>& session_id,
                                             const std::optional<McpToolListing>& mcp_listing);

// The same from metadata the caller has already read for the session (none
// for a missing session or one without metadata).
SessionToolPolicy resolve_member_tool_policy_from(const AppStore& store, const std::string& runtime_mode,
                                                  const std::optional<std::string>& session_id,
                                                  std::optional<Json> metadata,
                                                  const std::optional<McpToolListing>& mcp_listing);

// Takes the store lock around `resolve_member_tool_policy`; fails only with
// the broken-lock text.
Result<SessionToolPolicy> resolve_tool_policy_locked(const AppState& state, const std::string& runtime_mode,
                                                     const std::optional<std::string>& session_id,
                                                     const std::optional<McpToolListing>& mcp_listing);

SessionToolPolicy build_session_tool_policy(const SessionToolPolicyRequest& request);

// The families the mode allows, narrowed (never widened) by the metadata's
// "allowedTools".
std::vector<std::string> allowed_tools_for_mode(const std::string& runtime_mode, const Json* metadata);

}  // namespace zarvo
