// Reading a server record's policy object into its effective settings.
#include "mcp/mcp_server_config.h"

#include <algorithm>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr uint64_t kMinToolTimeoutMs = 1000;
constexpr uint64_t kMaxToolTimeoutMs = 600000;

std::string folded_tool_name(std::string_view name) { return text_ascii_lower(trim_view(name)); }

// A JSON integer that is not negative; floats and other types are absent.
std::optional<uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<bool> bool_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value && value->is_boolean()) return value->get<bool>();
  return std::nullopt;
}

std::optional<uint64_t> clamped_member(const Json& object, std::string_view key, uint64_t low, uint64_t high) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  auto number = non_negative_integer(*value);
  if (!number) return std::nullopt;
  return std::clamp(*number, low, high);
}

// Text elements trimmed; blanks and other types dropped.
std::vector<std::string> tool_name_list(const Json& object, std::string_view key) {
  std::vector<std::string> names;
  const Json* value = member(object, key);
  if (!value || !value->is_array()) return names;
  for (const Json& element : *value) {
    if (!element.is_string()) continue;
    std::string name = trim_text(element.get_ref<const std::string&>());
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

McpToolApprovalMode policy_approval_mode(const Json& policy) {
  const Json* mode = member(policy, "approvalMode");
  if (mode && mode->is_string() && !is_blank(mode->get_ref<const std::string&>())) {
    return parse_mcp_approval_mode(mode->get_ref<const std::string&>());
  }
  const Json* fallback = member(policy, "defaultToolsApprovalMode");
  if (fallback && fallback->is_string()) return parse_mcp_approval_mode(fallback->get_ref<const std::string&>());
  return McpToolApprovalMode::Destructive;
}

std::map<std::string, McpPerToolPolicy> per_tool_policies(const Json& policy) {
  std::map<std::string, McpPerToolPolicy> per_tool;
  // "per_tool" only stands in for an absent "perTool": a present one of
  // another type (null among them) means no per-tool settings.
  const Json* entries = member(policy, "perTool");
  if (!entries) entries = member(policy, "per_tool");
  if (!entries || !entries->is_object()) return per_tool;
  // Key order, so of two names folding alike the later one wins.
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    if (auto entry = load_tool_approval_settings(it.key(), it.value())) per_tool[entry->first] = entry->second;
  }
  return per_tool;
}

// The first of "zarvo", "policy" and "mcp" that the oauth object holds.
const Json& policy_object(const McpServerRecord& record) {
  static const Json kNone;
  for (std::string_view key : {"zarvo", "policy", "mcp"}) {
    if (const Json* value = member(record.oauth, key)) return *value;
  }
  return kNone;
}

bool holds_folded(const std::vector<std::string>& names, const std::string& folded) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return text_ascii_lower(name) == folded; });
}

}  // namespace

McpToolApprovalMode parse_mcp_approval_mode(std::string_view text) {
  const std::string mode = text_ascii_lower(trim_view(text));
  if (mode == "never" || mode == "none" || mode == "trusted") return McpToolApprovalMode::Never;
  if (mode == "always" || mode == "require" || mode == "required") return McpToolApprovalMode::Always;
  return McpToolApprovalMode::Destructive;
}

Json mcp_approval_mode_to_value(McpToolApprovalMode mode) {
  return std::string(variant_names(mode)[static_cast<size_t>(mode)]);
}

std::optional<std::pair<std::string, McpPerToolPolicy>> load_tool_approval_settings(std::string_view name,
                                                                                    const Json& value) {
  std::string folded = folded_tool_name(name);
  if (folded.empty()) return std::nullopt;
  McpPerToolPolicy entry;
  if (value.is_string()) {
    entry.approval_mode = parse_mcp_approval_mode(value.get_ref<const std::string&>());
    return std::pair{std::move(folded), entry};
  }
  if (!value.is_object()) return std::nullopt;
  // A present "approvalMode" decides even when it is not a text: then no mode.
  const Json* mode = member(value, "approvalMode");
  if (!mode) mode = member(value, "defaultToolsApprovalMode");
  if (mode && mode->is_string()) entry.approval_mode = parse_mcp_approval_mode(mode->get_ref<const std::string&>());
  entry.enabled = bool_member(value, "enabled");
  entry.tool_timeout_ms = clamped_member(value, "toolTimeoutMs", kMinToolTimeoutMs, kMaxToolTimeoutMs);
  return std::pair{std::move(folded), entry};
}

namespace {

uint64_t startup_timeout_of(const Json& policy) {
  return clamped_member(policy, "startupTimeoutMs", 1000, 300000).value_or(15000);
}

uint64_t tool_timeout_of(const Json& policy) {
  return clamped_member(policy, "toolTimeoutMs", kMinToolTimeoutMs, kMaxToolTimeoutMs).value_or(60000);
}

}  // namespace

McpEffectiveServerConfig effective_mcp_server_config(const McpServerRecord& record) {
  McpEffectiveServerConfig config;
  config.id = record.id;
  config.name = record.name;
  config.enabled = record.enabled;
  const Json& policy = policy_object(record);
  config.required = bool_member(policy, "required").value_or(false);
  config.startup_timeout_ms = startup_timeout_of(policy);
  config.tool_timeout_ms = tool_timeout_of(policy);
  config.supports_parallel_tool_calls = bool_member(policy, "supportsParallelToolCalls").value_or(true);
  config.elicitation_pauses_timeout = bool_member(policy, "elicitationPausesTimeout").value_or(true);
  config.policy.approval_mode = policy_approval_mode(policy);
  config.policy.enabled_tools = tool_name_list(policy, "enabledTools");
  config.policy.disabled_tools = tool_name_list(policy, "disabledTools");
  config.policy.per_tool = per_tool_policies(policy);
  return config;
}

bool mcp_policy_looser_than_default(const McpToolPolicy& policy) {
  if (policy.approval_mode == McpToolApprovalMode::Never) return true;
  return std::any_of(policy.per_tool.begin(), policy.per_tool.end(),
                     [](const auto& entry) { return entry.second.approval_mode == McpToolApprovalMode::Never; });
}

uint64_t mcp_server_startup_timeout_ms(const McpServerRecord& record) {
  return startup_timeout_of(policy_object(record));
}

uint64_t mcp_server_tool_timeout_ms(const McpServerRecord& record) { return tool_timeout_of(policy_object(record)); }

const McpPerToolPolicy* mcp_per_tool_policy(const McpToolPolicy& policy, std::string_view tool_name) {
  auto it = policy.per_tool.find(folded_tool_name(tool_name));
  return it == policy.per_tool.end() ? nullptr : &it->second;
}

bool is_mcp_tool_enabled(const McpServerRecord& record, std::string_view tool_name) {
  const McpToolPolicy policy = effective_mcp_server_config(record).policy;
  const std::string folded = folded_tool_name(tool_name);
  if (const McpPerToolPolicy* entry = mcp_per_tool_policy(policy, folded); entry && entry->enabled == false)
    return false;
  if (!policy.enabled_tools.empty() && !holds_folded(policy.enabled_tools, folded)) return false;
  return !holds_folded(policy.disabled_tools, folded);
}

uint64_t mcp_tool_timeout_ms(const McpServerRecord& record, std::string_view tool_name) {
  const McpEffectiveServerConfig config = effective_mcp_server_config(record);
  uint64_t timeout = config.tool_timeout_ms;
  if (const McpPerToolPolicy* entry = mcp_per_tool_policy(config.policy, tool_name); entry && entry->tool_timeout_ms) {
    timeout = *entry->tool_timeout_ms;
  }
  return std::clamp(timeout, kMinToolTimeoutMs, kMaxToolTimeoutMs);
}

Json mcp_tool_policy_to_value(const McpToolPolicy& policy) {
  Json per_tool = Json::object();
  for (const auto& [name, entry] : policy.per_tool) {
    per_tool[name] = Json{
        {"approvalMode", entry.approval_mode ? mcp_approval_mode_to_value(*entry.approval_mode) : Json()},
        {"enabled", entry.enabled ? Json(*entry.enabled) : Json()},
        {"toolTimeoutMs", entry.tool_timeout_ms ? Json(*entry.tool_timeout_ms) : Json()},
    };
  }
  return Json{
      {"approvalMode", mcp_approval_mode_to_value(policy.approval_mode)},
      {"enabledTools", policy.enabled_tools},
      {"disabledTools", policy.disabled_tools},
      {"perTool", std::move(per_tool)},
  };
}

Json mcp_effective_config_to_value(const McpEffectiveServerConfig& config) {
  return Json{{"id", config.id},
              {"name", config.name},
              {"enabled", config.enabled},
              {"required", config.required},
              {"startupTimeoutMs", config.startup_timeout_ms},
              {"toolTimeoutMs", config.tool_timeout_ms},
              {"supportsParallelToolCalls", config.supports_parallel_tool_calls},
              {"elicitationPausesTimeout", config.elicitation_pauses_timeout},
              {"policy", mcp_tool_policy_to_value(config.policy)}};
}

Json mcp_effective_configs_to_value(const std::vector<McpServerRecord>& records) {
  Json list = Json::array();
  for (const McpServerRecord& record : records)
    list.push_back(mcp_effective_config_to_value(effective_mcp_server_config(record)));
  return list;
}

}  // namespace zarvo
