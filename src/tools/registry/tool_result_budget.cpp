// Cutting a tool result to its tool's budget.
#include "tools/registry/tool_result_budget.h"

#include "helpers/text_basics.h"
#include "tools/registry/tool_lines.h"

namespace zarvo {

BudgetedToolResult apply_tool_result_budget(const std::string& runtime_mode, std::string_view tool_name,
                                            std::string_view result_text) {
  std::optional<ToolSpec> spec = builtin_tool_spec_for_mode(runtime_mode, tool_name);
  const std::size_t budget = spec ? spec->output_budget_chars : kDefaultToolResultBudget;
  if (text_char_count(result_text) <= budget) return {std::string(result_text), false};
  std::string cut(text_char_prefix(result_text, budget));
  cut += kToolResultBudgetMarker;
  return {std::move(cut), true};
}

}  // namespace zarvo
