// The tool plan fingerprint over the policy's inputs.
#include "tools/families/plan_fingerprint.h"

#include <array>
#include <string_view>

#include "helpers/siphash13.h"

namespace zarvo {

namespace {

// Already in ascending byte order, which is the order of the digest.
constexpr std::array<std::string_view, 12> kPlanKeys = {"allowedAppCliActions", "allowedOperateActions",
                                                        "allowedTools",         "allowedWriteTargets",
                                                        "artifactType",         "deferredDiscovery",
                                                        "executionProfile",     "requiredSkill",
                                                        "runtimeMode",          "taskIntent",
                                                        "teamEscalation",       "writeTarget"};

void hash_text(SipHash& hash, std::string_view text) {
  hash.write(text);
  hash.write(std::string_view("\xFF", 1));
}

void hash_list(SipHash& hash, const std::vector<std::string>& list) {
  hash.write_u64_le(list.size());
  for (const std::string& text : list) hash_text(hash, text);
}

}  // namespace

std::vector<std::string> policy_object_pairs(const Json* metadata) {
  std::vector<std::string> pairs;
  if (metadata == nullptr || !metadata->is_object()) return pairs;
  for (std::string_view key : kPlanKeys) {
    auto it = metadata->find(key);
    if (it == metadata->end()) continue;
    pairs.push_back(std::string(key) + "=" + json_compact_text(*it));
  }
  return pairs;
}

std::string plan_fingerprint(const PlanFingerprintInputs& inputs) {
  std::string digest;
  for (const std::string& pair : policy_object_pairs(inputs.metadata)) {
    if (!digest.empty()) digest += ';';
    digest += pair;
  }
  SipHash13 hash;
  hash_text(hash, inputs.runtime_mode);
  hash_text(hash, inputs.session_id.value_or(""));
  hash_text(hash, inputs.task_intent.value_or(""));
  hash_text(hash, digest);
  hash_list(hash, inputs.internal_tools);
  hash_list(hash, inputs.active_skills);
  for (const std::string& name : inputs.direct_action_names) hash_text(hash, name);
  hash_list(hash, inputs.deferred_namespaces);
  hash_text(hash, inputs.mcp_inventory_fingerprint.value_or(""));
  hash_list(hash, inputs.direct_mcp_tool_names);
  hash_list(hash, inputs.deferred_mcp_tool_names);
  return hash.finish_hex();
}

}  // namespace zarvo
