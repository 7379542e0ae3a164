// Term scoring and ranking of MCP tools for tool search.
#include "tools/executor/mcp_tool_search.h"

#include <algorithm>
#include <set>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr size_t kPropertyNamesScored = 12;
constexpr uint64_t kMaxResults = 50;

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::set<std::string> tool_words(const McpToolDescriptor& entry) {
  const std::string text =
      entry.callable_name + " " + entry.raw_tool_name + " " + entry.server_name + " " + entry.description.value_or("");
  std::vector<std::string> words = mcp_search_terms(text);
  std::set<std::string> set(words.begin(), words.end());
  // Property names go in as written, so only all-lowercase ones can match.
  auto properties = entry.input_schema.is_object() ? entry.input_schema.find("properties") : entry.input_schema.end();
  if (entry.input_schema.is_object() && properties != entry.input_schema.end() && properties->is_object()) {
    size_t taken = 0;
    for (auto it = properties->begin(); it != properties->end() && taken < kPropertyNamesScored; ++it, ++taken) {
      set.insert(it.key());
    }
  }
  return set;
}

bool contains(const std::string& haystack, const std::string& term) { return haystack.find(term) != std::string::npos; }

}  // namespace

std::vector<std::string> mcp_search_terms(std::string_view query) {
  std::vector<std::string> terms;
  std::string term;
  for (char c : query) {
    if (is_ascii_alnum(c)) {
      term.push_back(c);
    } else if (!term.empty()) {
      terms.push_back(text_ascii_lower(term));
      term.clear();
    }
  }
  if (!term.empty()) terms.push_back(text_ascii_lower(term));
  return terms;
}

std::optional<McpToolSearchResult> score_mcp_tool(const McpToolDescriptor& entry, bool available_this_turn,
                                                  const std::vector<std::string>& terms) {
  uint64_t score = 1;
  if (!terms.empty()) {
    score = 0;
    const std::string callable = text_ascii_lower(entry.callable_name);
    const std::string raw = text_ascii_lower(entry.raw_tool_name);
    const std::string server = text_ascii_lower(entry.server_name);
    const std::set<std::string> words = tool_words(entry);
    for (const std::string& term : terms) {
      if (contains(callable, term)) score += 5;
      else if (contains(raw, term)) score += 4;
      else if (contains(server, term)) score += 3;
      else if (words.count(term)) score += 2;
    }
  }
  if (score == 0) return std::nullopt;
  return McpToolSearchResult{entry.callable_name,
                             entry.server_id,
                             entry.server_name,
                             entry.raw_tool_name,
                             entry.description.value_or(""),
                             available_this_turn,
                             score};
}

std::vector<McpToolSearchResult> search_mcp_tools(const std::vector<McpToolDescriptor>& direct_tools,
                                                  const std::vector<McpToolDescriptor>& deferred_tools,
                                                  std::string_view query, uint64_t limit, bool include_direct) {
  const std::vector<std::string> terms = mcp_search_terms(query);
  std::vector<McpToolSearchResult> hits;
  if (include_direct) {
    for (const McpToolDescriptor& entry : direct_tools) {
      if (auto hit = score_mcp_tool(entry, true, terms)) hits.push_back(std::move(*hit));
    }
  }
  for (const McpToolDescriptor& entry : deferred_tools) {
    if (auto hit = score_mcp_tool(entry, false, terms)) hits.push_back(std::move(*hit));
  }
  std::stable_sort(hits.begin(), hits.end(), [](const McpToolSearchResult& a, const McpToolSearchResult& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.available_this_turn != b.available_this_turn) return a.available_this_turn;
    return a.name < b.name;
  });
  hits.resize(std::min<size_t>(hits.size(), std::clamp<uint64_t>(limit, 1, kMaxResults)));
  return hits;
}

Json mcp_tool_search_result_to_value(const McpToolSearchResult& result) {
  return Json{
      {"kind", "mcp_tool"},
      {"name", result.name},
      {"serverId", result.server_id},
      {"serverName", result.server_name},
      {"rawToolName", result.raw_tool_name},
      {"description", result.description},
      {"availableThisTurn", result.available_this_turn},
      {"score", result.score},
  };
}

}  // namespace zarvo
