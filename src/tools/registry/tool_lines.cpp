// Writing tool lines and their capabilities texts.
#include "tools/registry/tool_lines.h"

#include <algorithm>

#include "helpers/text_basics.h"
#include "helpers/runtime_modes.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo {

namespace {

const char* flag_text(bool flag) { return flag ? "true" : "false"; }

std::string join_lines(const std::vector<std::string>& lines) { return join_texts(lines, "\n"); }

}  // namespace

std::string tool_line(const ToolSpec& spec, const std::optional<std::string>& capabilities) {
  std::string line = "- " + std::string(spec.name) + " | kind=" + std::string(tool_kind_name(spec.kind)) +
                     " | requiresApproval=" + flag_text(spec.requires_approval) +
                     " | concurrencySafe=" + flag_text(spec.concurrency_safe) +
                     " | outputBudget=" + std::to_string(spec.output_budget_chars) + " chars";
  if (capabilities) line += " | capabilities=" + *capabilities;
  return line;
}

std::string format_tool_inventory_lines(const std::vector<ToolSpec>& specs, const SessionToolPolicy& policy) {
  std::vector<std::string> lines;
  for (const ToolSpec& spec : specs) lines.push_back(tool_line(spec, operate_deferred_summary(spec.name, policy)));
  return join_lines(lines);
}

std::string runtime_mode_tool_lines(const std::string& runtime_mode) {
  std::vector<std::string> lines;
  for (std::string_view name : mode_builtin_tools(parse_runtime_mode(runtime_mode)))
    if (auto spec = builtin_tool_spec(name))
      lines.push_back(tool_line(*spec, action_namespace_summary(name, runtime_mode)));
  return join_lines(lines);
}

std::optional<std::string> operate_deferred_summary(std::string_view tool_name, const SessionToolPolicy& policy) {
  if (tool_name != "Operate" || policy.direct_actions.empty())
    return action_namespace_summary(tool_name, policy.runtime_mode);
  std::string summary = summarize_action_namespaces(policy.direct_actions);
  if (summary.empty()) return std::nullopt;
  if (!policy.deferred_namespaces.empty()) {
    summary += " | deferred=";
    for (size_t i = 0; i < policy.deferred_namespaces.size(); ++i)
      summary += (i ? "," : "") + policy.deferred_namespaces[i];
    summary += " | discover=tool_search";
  }
  return summary;
}

std::optional<ToolSpec> builtin_tool_spec_for_mode(const std::string& runtime_mode, std::string_view tool_name) {
  const RuntimeMode mode = parse_runtime_mode(runtime_mode);
  const auto families = mode_tool_families(mode);
  const auto tools = mode_builtin_tools(mode);
  if (std::find(families.begin(), families.end(), tool_name) == families.end() &&
      std::find(tools.begin(), tools.end(), tool_name) == tools.end())
    return std::nullopt;
  return builtin_tool_spec(tool_name);
}

}  // namespace zarvo
