// Scoring and ranking workflow actions for tool search.
#include "tools/tool_search/action_search.h"

#include <algorithm>
#include <set>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "tools/executor/mcp_tool_search.h"

namespace zarvo {

namespace {

constexpr size_t kDefaultLimit = 12;
constexpr size_t kMostHits = 50;

size_t parse_limit(const Json& arguments) {
  auto it = arguments.find("limit");
  if (it == arguments.end()) return kDefaultLimit;
  if (it->is_number_unsigned()) return std::clamp<uint64_t>(it->get<uint64_t>(), 1, kMostHits);
  if (it->is_number_integer() && it->get<int64_t>() >= 0)
    return std::clamp<uint64_t>(static_cast<uint64_t>(it->get<int64_t>()), 1, kMostHits);
  return kDefaultLimit;
}

// "includeDirect" wins whenever present, even when it is not a boolean.
bool parse_include_direct(const Json& arguments) {
  for (const char* key : {"includeDirect", "include_direct"}) {
    auto it = arguments.find(key);
    if (it != arguments.end()) return it->is_boolean() && it->get<bool>();
  }
  return false;
}

std::vector<std::string> schema_property_names(const ActionDescriptor& action) {
  std::vector<std::string> names;
  if (action.input_schema == nullptr) return names;
  const Json schema = action.input_schema();
  if (!schema.is_object()) return names;
  auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object()) return names;
  for (auto it = properties->begin(); it != properties->end(); ++it) names.push_back(it.key());
  return names;
}

}  // namespace

ToolSearchQuery parse_tool_search_query(const Json& arguments) {
  ToolSearchQuery query;
  if (!arguments.is_object()) return query;
  if (auto text = json_non_empty_string(arguments, "query")) query.query = std::move(*text);
  else if (auto short_text = json_non_empty_string(arguments, "q")) query.query = std::move(*short_text);
  query.namespace_filter = json_non_empty_string(arguments, "namespace");
  query.limit = parse_limit(arguments);
  query.include_direct = parse_include_direct(arguments);
  return query;
}

std::optional<uint64_t> score_action_match(const std::vector<std::string>& query_tokens, std::string_view name,
                                           std::string_view namespace_name, std::string_view description,
                                           const std::vector<std::string>& input_property_names) {
  if (query_tokens.empty()) return 1;
  std::set<std::string> words;
  for (std::string& word :
       mcp_search_terms(std::string(name) + " " + std::string(namespace_name) + " " + std::string(description)))
    words.insert(std::move(word));
  for (const std::string& property : input_property_names)
    for (std::string& word : mcp_search_terms(property)) words.insert(std::move(word));
  const std::string lower_name = text_ascii_lower(name);
  const std::string lower_namespace = text_ascii_lower(namespace_name);
  uint64_t score = 0;
  for (const std::string& token : query_tokens) {
    if (lower_name.find(token) != std::string::npos) score += 4;
    else if (lower_namespace.find(token) != std::string::npos) score += 3;
    else if (words.contains(token)) score += 2;
  }
  if (score == 0) return std::nullopt;
  return score;
}

bool match_action_namespace(const std::optional<std::string>& filter, std::string_view namespace_name) {
  if (!filter) return true;
  if (namespace_name == *filter) return true;
  return namespace_name.size() > filter->size() && starts_with(namespace_name, *filter) &&
         namespace_name[filter->size()] == '.';
}

std::vector<ActionSearchResult> search_deferred_actions(std::span<const ActionDescriptor> direct_actions,
                                                        std::span<const DeferredAction> deferred_actions,
                                                        const ToolSearchQuery& query) {
  // Split as the MCP half of the search splits it, so a query means the same
  // to actions and MCP tools.
  const std::vector<std::string> tokens = mcp_search_terms(query.query);
  std::vector<ActionSearchResult> hits;
  // Only a direct action's input properties are read: they say how to call
  // what the model can call now.
  auto consider = [&](const DeferredAction& action, std::vector<std::string> properties, bool available) {
    if (!match_action_namespace(query.namespace_filter, action.namespace_name)) return;
    auto score = score_action_match(tokens, action.name, action.namespace_name, action.description, properties);
    if (!score) return;
    hits.push_back(ActionSearchResult{action.name, action.namespace_name, action.description, std::move(properties),
                                      action.mutating, action.concurrency_safe, action.runtime_modes, available,
                                      *score});
  };
  if (query.include_direct)
    for (const ActionDescriptor& action : direct_actions)
      if (match_action_namespace(query.namespace_filter, action.namespace_name))
        consider(deferred_action_of(action), schema_property_names(action), true);
  for (const DeferredAction& action : deferred_actions) consider(action, {}, false);

  std::sort(hits.begin(), hits.end(), [](const ActionSearchResult& a, const ActionSearchResult& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.available_this_turn != b.available_this_turn) return !a.available_this_turn;
    return a.action < b.action;
  });
  const size_t limit = std::clamp<size_t>(query.limit, 1, kMostHits);
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

Json action_search_result_to_value(const ActionSearchResult& result) {
  return Json{{"action", result.action},
              {"namespace", result.namespace_name},
              {"description", result.description},
              {"inputSummary", Json(result.input_summary)},
              {"mutating", result.mutating},
              {"concurrencySafe", result.concurrency_safe},
              {"runtimeModes", Json(result.runtime_modes)},
              {"availableThisTurn", result.available_this_turn},
              {"score", result.score}};
}

}  // namespace zarvo
