// The character budget a tool result gets before it goes back to the model:
// the built-in tool's own budget in the runtime mode, 8000 characters for any
// other tool; a longer result is cut and marked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo {

inline constexpr std::size_t kDefaultToolResultBudget = 8000;
inline constexpr std::string_view kToolResultBudgetMarker = "\n\n[truncated by ToolResultBudget]";

struct BudgetedToolResult {
  std::string text;
  bool truncated = false;
};

// Counts Unicode scalar values, never bytes.
BudgetedToolResult apply_tool_result_budget(const std::string& runtime_mode, std::string_view tool_name,
                                            std::string_view result_text);

}  // namespace zarvo
