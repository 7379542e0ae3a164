// The tool plan fingerprint: one SipHash-1-3 value (zero key) over every input
// that shapes a session's tool set, written as 16 lowercase hex digits, so two
// turns with equal inputs report equal plans and any change shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct PlanFingerprintInputs {
  std::string runtime_mode;
  std::optional<std::string> session_id;
  std::optional<std::string> task_intent;
  // The session metadata (null or any non-object gives an empty digest).
  const Json* metadata = nullptr;
  std::vector<std::string> internal_tools;
  std::vector<std::string> active_skills;
  std::vector<std::string> direct_action_names;
  std::vector<std::string> deferred_namespaces;
  std::optional<std::string> mcp_inventory_fingerprint;
  std::vector<std::string> direct_mcp_tool_names;
  std::vector<std::string> deferred_mcp_tool_names;
};

// Texts are hashed as their bytes then 0xFF; lists as their u64 little-endian
// length then each text; the direct action names go in without a length.
std::string plan_fingerprint(const PlanFingerprintInputs& inputs);

// The "key=value" texts (value as compact JSON) of the metadata keys that
// shape the plan, in key order.
std::vector<std::string> policy_object_pairs(const Json* metadata);

}  // namespace zarvo
