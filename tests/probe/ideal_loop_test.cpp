// The review of a run against its ideal loop: skills, order, totals, budgets.
#include <gtest/gtest.h>

#include "bin/zarvo_runtime_probe/ideal_loop.h"
#include "bin/zarvo_runtime_probe/scenario_outcome.h"

namespace probe {
namespace {

std::vector<ProbeEvent> wander_events(const Json& skill_detail) {
  return {event("wander/session_created", Json::object()),
          event("extra/between", Json::object()),
          event("wander/user_message", Json::object()),
          event("wander/skill_selected", skill_detail),
          event("tool/call_started", Json::object()),
          event("tool/call_completed", Json::object()),
          event("wander/material_cards_rendered", Json::object()),
          event("turn/completed", Json::object())};
}

std::vector<ProbeToolCall> calls(std::initializer_list<const char*> names) {
  std::vector<ProbeToolCall> out;
  for (const char* n : names) out.push_back(tool_call(n, "", ""));
  return out;
}

TEST(IdealLoop, OnlyTheThreeLoopScenariosHaveOne) {
  EXPECT_TRUE(ideal_loop_spec("wander-loop"));
  EXPECT_EQ(ideal_loop_spec("wander-to-creation")->tool_budgets[0].name, "manuscripts.writeCurrent");
  EXPECT_EQ(ideal_loop_spec("torvane-save-summary")->expected_events,
            ideal_loop_spec("wander-to-creation")->expected_events);
  EXPECT_FALSE(ideal_loop_spec("Wander-loop"));
  EXPECT_FALSE(ideal_loop_spec("smoke"));
}

TEST(IdealLoop, FindsEachGapInItsOrder) {
  const IdealLoopSpec ideal = *ideal_loop_spec("wander-loop");
  const Json skill = {{"skill", "wander-synthesis"}};
  struct Case {
    std::vector<ProbeEvent> events;
    std::vector<ProbeToolCall> calls;
    std::vector<std::string> gaps;
    size_t notes;
  };
  std::vector<ProbeEvent> out_of_order = wander_events(skill);
  std::swap(out_of_order[5], out_of_order[7]);  // turn/completed before tool/call_completed
  std::vector<ProbeEvent> without_cards = wander_events(skill);
  without_cards.erase(without_cards.begin() + 6);
  const Case cases[] = {
      {wander_events(skill), calls({"Search", "Read", "Read"}), {}, 1},
      {wander_events(skill),
       calls({"Search", "Search", "Read", "Read"}),
       {"tool call count 4 exceeds max 3", "tool `Search` used 2 times, max 1"},
       1},
      {wander_events(skill), calls({"Search"}), {"missing expected tool `Read`"}, 0},
      {out_of_order, calls({"Search", "Read"}), {"actual event path does not preserve ideal order"}, 1},
      {without_cards, calls({"Search", "Read"}), {"actual event path does not preserve ideal order"}, 1},
      {wander_events(Json{{"skill", 7}}),
       calls({"Search", "Read"}),
       {"missing expected skill activation `wander-synthesis`"},
       1},
      {wander_events(Json::object()),
       calls({"Search", "Read"}),
       {"missing expected skill activation `wander-synthesis`"},
       1},
  };
  for (const Case& c : cases) {
    IdealLoopVerdict verdict = review_ideal_loop(ideal, c.events, c.calls);
    EXPECT_EQ(verdict.review.gaps, c.gaps);
    EXPECT_EQ(verdict.review.optimization_notes.size(), c.notes);
    EXPECT_EQ(verdict.review.status, c.gaps.empty() ? "passed" : "failed");
    EXPECT_EQ(verdict.assertion.name, "ideal_loop_review_passed");
    EXPECT_EQ(verdict.assertion.status, verdict.review.status);
    EXPECT_EQ(verdict.assertion.detail, "gaps=" + std::to_string(c.gaps.size()));
  }
  IdealLoopVerdict clean = review_ideal_loop(ideal, wander_events(skill), calls({"Search", "Read", "Read"}));
  EXPECT_EQ(clean.review.optimization_notes[0], "Loop matched the ideal path; keep this as regression baseline.");
}

TEST(IdealLoop, CountsToolsByNameInByteOrderWhateverTheirStatus) {
  std::vector<ProbeToolCall> made = calls({"search", "Search", "Read"});
  made[2].status = "failed";
  IdealLoopVerdict verdict = review_ideal_loop(*ideal_loop_spec("wander-loop"), {}, made);
  ASSERT_EQ(verdict.review.tool_call_counts.size(), 3u);
  EXPECT_EQ(verdict.review.tool_call_counts[0].name, "Read");
  EXPECT_EQ(verdict.review.tool_call_counts[1].name, "Search");
  EXPECT_EQ(verdict.review.tool_call_counts[2].name, "search");
  EXPECT_EQ(verdict.review.actual_tool_call_count, 3u);
}

TEST(IdealLoop, TheCreationLoopAllowsExactlyOneWriteAndNothingElse) {
  const IdealLoopSpec ideal = *ideal_loop_spec("torvane-save-summary");
  std::vector<ProbeEvent> events;
  for (const std::string& kind : ideal.expected_events)
    events.push_back(event(kind, kind == "torvane/skill_selected" ? Json{{"skill", "writing-style"}} : Json::object()));
  EXPECT_EQ(review_ideal_loop(ideal, events, calls({"manuscripts.writeCurrent"})).review.status, "passed");
  EXPECT_EQ(review_ideal_loop(ideal, events, calls({"manuscripts.writeCurrent", "Read"})).review.gaps,
            std::vector<std::string>{"tool call count 2 exceeds max 1"});
}

}  // namespace
}  // namespace probe
