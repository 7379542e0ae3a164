// Ranking a session's workflow actions for the "tool_search" tool: the
// parsed arguments, the match score of one action and the ranked hits.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "tools/families/session_tool_policy.h"

namespace zarvo {

struct ToolSearchQuery {
  // Trimmed; empty when neither "query" nor "q" holds a text.
  std::string query;
  std::optional<std::string> namespace_filter;
  // 1 to 50; 12 when not given as a non-negative integer.
  size_t limit = 12;
  bool include_direct = false;
};

// Forgiving: anything malformed takes its default.
ToolSearchQuery parse_tool_search_query(const Json& arguments);

struct ActionSearchResult {
  std::string action;
  std::string namespace_name;
  std::string description;
  // Property names of a direct action's input schema, ascending.
  std::vector<std::string> input_summary;
  bool mutating = false;
  bool concurrency_safe = false;
  std::vector<std::string> runtime_modes;
  bool available_this_turn = false;
  uint64_t score = 0;
};

// 4 per query token in the name, else 3 in the namespace, else 2 when it is
// a whole word of the action's texts; none when the sum is 0. No tokens
// score 1.
std::optional<uint64_t> score_action_match(const std::vector<std::string>& query_tokens, std::string_view name,
                                           std::string_view namespace_name, std::string_view description,
                                           const std::vector<std::string>& input_property_names);

// No filter, the namespace itself, or a namespace below it ("cli_runtime"
// matches "cli_runtime.execution"); case-sensitive.
bool match_action_namespace(const std::optional<std::string>& filter, std::string_view namespace_name);

// Best first (score, then deferred before direct, then name), at most the
// query's limit. Direct actions are searched only with include_direct.
std::vector<ActionSearchResult> search_deferred_actions(std::span<const ActionDescriptor> direct_actions,
                                                        std::span<const DeferredAction> deferred_actions,
                                                        const ToolSearchQuery& query);

Json action_search_result_to_value(const ActionSearchResult& result);

}  // namespace zarvo
