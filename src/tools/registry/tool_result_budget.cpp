// Cutting a tool result to its tool's budget.
#include "tools/registry/tool_result_budget.h"

#include "helpers/text_basics.h"
#include "tools/registry/tool_lines.h"

namespace zarvo {

namespace {

std::size_t budget_of(const std::string& runtime_mode, std::string_view tool_name) {
  std::optional<ToolSpec> spec = builtin_tool_spec_for_mode(runtime_mode, tool_name);
  return spec ? spec->output_budget_chars : kDefaultToolResultBudget;
}

// The object of a search answer that holds its "hits": the result itself,
// or the "data" it wraps as the tool executor answers; none for another
// result, or one without a hit.
const Json* search_answer_of(const Json& result) {
  for (const Json* candidate : {&result, result.is_object() && result.contains("data") ? &result["data"] : nullptr}) {
    if (candidate == nullptr || !candidate->is_object()) continue;
    auto hits = candidate->find("hits");
    if (hits != candidate->end() && hits->is_array() && !hits->empty()) return candidate;
  }
  return nullptr;
}

// The result with only the first `kept` hits (and evidences) of its search
// answer, which names the count of those left out.
Json with_leading_hits(const Json& result, bool wrapped, std::size_t total, std::size_t kept) {
  Json fitted = result;
  Json& answer = wrapped ? fitted["data"] : fitted;
  Json& hits = answer["hits"];
  hits.erase(hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.end());
  auto pack = answer.find("evidencePack");
  if (pack != answer.end() && pack->is_object()) {
    auto evidences = pack->find("evidences");
    if (evidences != pack->end() && evidences->is_array() && evidences->size() > kept)
      evidences->erase(evidences->begin() + static_cast<std::ptrdiff_t>(kept), evidences->end());
  }
  answer[std::string(kOmittedHitsKey)] = total - kept;
  return fitted;
}

}  // namespace

BudgetedToolResult apply_tool_result_budget(const std::string& runtime_mode, std::string_view tool_name,
                                            std::string_view result_text) {
  const std::size_t budget = budget_of(runtime_mode, tool_name);
  if (text_char_count(result_text) <= budget) return {std::string(result_text), false};
  std::string cut(text_char_prefix(result_text, budget));
  cut += kToolResultBudgetMarker;
  return {std::move(cut), true};
}

BudgetedToolResult fit_tool_result_to_budget(const std::string& runtime_mode, std::string_view tool_name,
                                             const Json& result) {
  std::string full = json_pretty_text(result);
  const std::size_t budget = budget_of(runtime_mode, tool_name);
  if (text_char_count(full) <= budget) return {std::move(full), false};
  const Json* answer = search_answer_of(result);
  if (answer == nullptr) return apply_tool_result_budget(runtime_mode, tool_name, full);
  const bool wrapped = answer != &result;
  // The largest number of leading hits whose answer fits, by halving: an
  // answer of `low` hits is known to fit, one of `high` not to.
  const std::size_t total = (*answer)["hits"].size();
  std::string best = json_pretty_text(with_leading_hits(result, wrapped, total, 0));
  if (text_char_count(best) > budget) return apply_tool_result_budget(runtime_mode, tool_name, full);
  std::size_t low = 0, high = total;
  while (high - low > 1) {
    const std::size_t mid = low + (high - low) / 2;
    std::string text = json_pretty_text(with_leading_hits(result, wrapped, total, mid));
    if (text_char_count(text) <= budget) {
      low = mid;
      best = std::move(text);
    } else {
      high = mid;
    }
  }
  return {std::move(best), true};
}

}  // namespace zarvo
