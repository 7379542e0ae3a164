// The character budget a tool result gets before it goes back to the model:
// the built-in tool's own budget in the runtime mode, 8000 characters for any
// other tool; a longer result is cut and marked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

inline constexpr std::size_t kDefaultToolResultBudget = 8000;
inline constexpr std::string_view kToolResultBudgetMarker = "\n\n[truncated by ToolResultBudget]";
// The member a fitted search answer names the hits it left out with.
inline constexpr std::string_view kOmittedHitsKey = "omittedHits";

struct BudgetedToolResult {
  std::string text;
  bool truncated = false;
};

// Counts Unicode scalar values, never bytes.
BudgetedToolResult apply_tool_result_budget(const std::string& runtime_mode, std::string_view tool_name,
                                            std::string_view result_text);

// The result's pretty text within the budget. A search answer (an object
// with a "hits" list, and an evidence pack's "evidences" beside it) that is
// too long keeps its leading hits whole and leaves out those at the end,
// naming how many in "omittedHits", so what the model reads stays JSON with
// its grounding contract and anchor ids; `truncated` is then set. Any other
// result, or one still too long without any hit, is cut as above.
BudgetedToolResult fit_tool_result_to_budget(const std::string& runtime_mode, std::string_view tool_name,
                                             const Json& result);

}  // namespace zarvo
