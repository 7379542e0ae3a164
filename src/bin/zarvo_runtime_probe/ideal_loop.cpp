// The three ideal loops and the review against them.
#include "bin/zarvo_runtime_probe/ideal_loop.h"

#include <map>

namespace probe {

std::optional<IdealLoopSpec> ideal_loop_spec(const std::string& scenario) {
  if (scenario == "wander-loop") {
    return IdealLoopSpec{"从漫步输入中发现灵感，检索并读取最少必要素材，输出可继续创作的素材卡片和方向。",
                         {"wander/session_created", "wander/user_message", "wander/skill_selected", "tool/call_started",
                          "tool/call_completed", "wander/material_cards_rendered", "turn/completed"},
                         {"wander-synthesis"},
                         {{"Search", 1, 1}, {"Read", 1, 2}},
                         2,
                         3};
  }
  if (scenario == "wander-to-creation" || scenario == "torvane-save-summary") {
    return IdealLoopSpec{
        "从漫步素材发起创作时创建新的写作会话，保留素材 metadata，激活写作技能，保存稿件文件夹工程，并只输出运行总结和链接。",
        {"wander/session_created", "wander/material_selected", "torvane/session_created", "torvane/user_message",
         "torvane/skill_selected", "manuscript/write_started", "manuscript/write_completed", "turn/completed"},
        {"writing-style"},
        {{"manuscripts.writeCurrent", 1, 1}},
        1,
        1};
  }
  return std::nullopt;
}

IdealLoopVerdict review_ideal_loop(const IdealLoopSpec& ideal, const std::vector<ProbeEvent>& events,
                                   const std::vector<ProbeToolCall>& tool_calls) {
  LoopReview review;
  for (const ProbeEvent& e : events) {
    review.actual_event_path.push_back(e.event_type);
    const std::string tail = "skill_selected";
    if (e.event_type.size() >= tail.size() && e.event_type.ends_with(tail) && e.detail.is_object()) {
      auto skill = e.detail.find("skill");
      if (skill != e.detail.end() && skill->is_string()) review.actual_skills.push_back(skill->get<std::string>());
    }
  }
  review.actual_tool_call_count = tool_calls.size();
  std::map<std::string, uint64_t> counts;
  for (const ProbeToolCall& call : tool_calls) ++counts[call.name];
  for (const auto& [name, count] : counts) review.tool_call_counts.push_back({name, count});

  for (const std::string& skill : ideal.expected_skills) {
    bool seen = false;
    for (const std::string& actual : review.actual_skills) seen = seen || actual == skill;
    if (seen) continue;
    review.gaps.push_back("missing expected skill activation `" + skill + "`");
    review.optimization_notes.push_back("Add explicit runtime evidence for `" + skill +
                                        "` selection before tool calls.");
  }
  if (!ideal.expected_events.empty()) {
    size_t at = 0;
    bool in_order = true;
    for (const std::string& expected : ideal.expected_events) {
      while (at < review.actual_event_path.size() && review.actual_event_path[at] != expected) ++at;
      if (at == review.actual_event_path.size()) {
        in_order = false;
        break;
      }
      ++at;
    }
    if (!in_order) {
      review.gaps.push_back("actual event path does not preserve ideal order");
      review.optimization_notes.push_back(
          "Review routing/prompt order so session, skill, tools, artifacts and final summary appear in a stable "
          "sequence.");
    }
  }
  if (review.actual_tool_call_count > ideal.max_total_tool_calls) {
    review.gaps.push_back("tool call count " + std::to_string(review.actual_tool_call_count) + " exceeds max " +
                          std::to_string(ideal.max_total_tool_calls));
    review.optimization_notes.push_back(
        "Reduce redundant reads/searches and prefer existing structured context before calling more tools.");
  }
  for (const ToolBudget& budget : ideal.tool_budgets) {
    uint64_t count = counts.count(budget.name) ? counts.at(budget.name) : 0;
    if (count == 0) review.gaps.push_back("missing expected tool `" + budget.name + "`");
    else if (count > budget.max)
      review.gaps.push_back("tool `" + budget.name + "` used " + std::to_string(count) + " times, max " +
                            std::to_string(budget.max));
  }
  if (review.gaps.empty())
    review.optimization_notes.push_back("Loop matched the ideal path; keep this as regression baseline.");
  review.status = review.gaps.empty() ? "passed" : "failed";
  ProbeAssertion verdict{"ideal_loop_review_passed", review.status == "passed" ? "passed" : "failed",
                         "gaps=" + std::to_string(review.gaps.size())};
  return {std::move(review), std::move(verdict)};
}

}  // namespace probe
