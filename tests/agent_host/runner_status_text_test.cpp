// The runner status view's text made from kept task texts against the text
// of the view built whole, through a run of changes to the same runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app_state/torvane_runner_status.h"
#include "json/json_write.h"

namespace zarvo {
namespace {

TorvaneScheduledTaskRecord scheduled(std::string id, std::string name) {
  TorvaneScheduledTaskRecord t;
  t.id = std::move(id);
  t.name = std::move(name);
  t.mode = "interval";
  t.interval_minutes = 60;
  t.prompt = "写 \"引号\" 与 \\ 与换行\n";
  return t;
}

TEST(RunnerStatusText, KeptTextsGiveTheWholeViewsTextThroughEveryChange) {
  TorvaneStateRecord runner = default_torvane_state();
  RunnerStatusTexts kept;
  struct Step {
    const char* name;
    std::function<void(TorvaneStateRecord&)> change;
  };
  const std::vector<Step> steps = {
      {"the default runner", [](TorvaneStateRecord&) {}},
      {"tasks added",
       [](TorvaneStateRecord& r) {
         r.scheduled_tasks = {scheduled("b", "二"), scheduled("a", "一"), scheduled("c", "三")};
         TorvaneLongCycleTaskRecord cycle;
         cycle.id = "l1";
         cycle.objective = "目标";
         r.long_cycle_tasks = {cycle};
       }},
      {"nothing changed", [](TorvaneStateRecord&) {}},
      {"one task's run",
       [](TorvaneStateRecord& r) {
         r.scheduled_tasks[1].last_run_at = "1700000000000";
         r.scheduled_tasks[1].last_result = "success";
       }},
      {"a long-cycle round", [](TorvaneStateRecord& r) { r.long_cycle_tasks[0].completed_rounds = 2; }},
      {"the runner's own members",
       [](TorvaneStateRecord& r) {
         r.last_tick_at = "5";
         r.is_ticking = true;
         r.heartbeat = Json{{"enabled", true}, {"intervalMinutes", 15.0}};
       }},
      {"a heartbeat number written otherwise",
       [](TorvaneStateRecord& r) {
         r.heartbeat = Json{{"enabled", true}, {"intervalMinutes", 15}};
       }},
      {"an id held twice, the later wins",
       [](TorvaneStateRecord& r) { r.scheduled_tasks.push_back(scheduled("a", "后来")); }},
      {"the later of two changed", [](TorvaneStateRecord& r) { r.scheduled_tasks.back().enabled = true; }},
      {"the tasks reordered",
       [](TorvaneStateRecord& r) { std::reverse(r.scheduled_tasks.begin(), r.scheduled_tasks.end()); }},
      {"a task removed", [](TorvaneStateRecord& r) { r.scheduled_tasks.erase(r.scheduled_tasks.begin() + 1); }},
      {"an id with characters to escape",
       [](TorvaneStateRecord& r) { r.scheduled_tasks.push_back(scheduled("x\"y\\z", "转义")); }},
      {"projects, which the view leaves out",
       [](TorvaneStateRecord& r) {
         TorvaneProjectRecord p;
         p.id = "p";
         r.projects = {p};
       }},
      {"all tasks gone",
       [](TorvaneStateRecord& r) {
         r.scheduled_tasks.clear();
         r.long_cycle_tasks.clear();
       }},
  };
  std::shared_ptr<const std::string> previous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string whole_before = json_compact_text(torvane_runner_status_json(runner));
    step.change(runner);
    const std::string whole = json_compact_text(torvane_runner_status_json(runner));
    auto text = torvane_runner_status_text(runner, kept);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, whole);
    // An unchanged view is the same text, not a new one.
    if (previous && whole == whole_before) {
      EXPECT_EQ(text, previous);
    }
    previous = text;
  }
}

}  // namespace
}  // namespace zarvo
