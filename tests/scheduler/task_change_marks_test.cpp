// What tells the definitions' sync and the status view that the tasks or the
// definitions changed: the runner state's generation, drawn anew by every
// changeable access, beside the definitions' own. A change through each
// accessor is seen (the sync then leaves the whole rebuild's list, the view
// the whole view's text), a list replaced or grown behind the accessors is
// seen by its length and buffer, and no code of the program reaches either
// member but through its accessors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/job_definition_index.h"
#include "app_state/scheduled_task_index.h"
#include "app_state/store_lists.h"
#include "app_state/torvane_runner_status.h"
#include "json/json_write.h"
#include "scheduler/job_definitions.h"

namespace zarvo {
namespace {

TorvaneScheduledTaskRecord scheduled(int i) {
  TorvaneScheduledTaskRecord t;
  t.id = "task-" + std::to_string(i);
  t.name = "任务 " + std::to_string(i);
  t.enabled = true;
  t.mode = "interval";
  t.interval_minutes = 60;
  t.prompt = "整理进展";
  t.created_at = t.updated_at = std::to_string(1000 + i);
  t.next_run_at = std::to_string(5000 + i);
  return t;
}

AppStore store_of_tasks(int count) {
  AppStore store;
  for (int i = 0; i < count; ++i) store_torvane_state(store).scheduled_tasks.push_back(scheduled(i));
  TorvaneLongCycleTaskRecord cycle;
  cycle.id = "cycle-1";
  cycle.name = "长任务";
  cycle.objective = "目标";
  cycle.step_prompt = "步骤";
  cycle.interval_minutes = 30;
  cycle.total_rounds = 3;
  cycle.updated_at = "1500";
  store_torvane_state(store).long_cycle_tasks.push_back(cycle);
  sync_job_definitions(store);
  return store;
}

// What a whole rebuild leaves from the same tasks and definitions.
StoreList<TorvaneJobDefinitionRecord> rebuilt(const AppStore& store) {
  AppStore copy = store;
  rebuild_job_definitions(copy);
  return store_list<TorvaneJobDefinitionRecord>(std::as_const(copy));
}

TEST(TorvaneStateGeneration, ChangeableAccessesAdvanceItAndReadsLeaveIt) {
  AppStore store = store_of_tasks(2);
  struct Case {
    const char* name;
    std::function<void(AppStore&)> access;
    bool advances;
  } cases[] = {
      {"changeable runner state", [](AppStore& s) { store_torvane_state(s); }, true},
      {"const read", [](AppStore& s) { store_torvane_state(std::as_const(s)); }, false},
      {"the definitions", [](AppStore& s) { store_list<TorvaneJobDefinitionRecord>(s); }, false},
      {"the assistant", [](AppStore& s) { store_assistant_state(s); }, false},
  };
  for (const Case& c : cases) {
    const uint64_t before = torvane_state_generation(store);
    c.access(store);
    EXPECT_EQ(torvane_state_generation(store) != before, c.advances) << c.name;
  }
  AppStore copy = store;
  EXPECT_NE(torvane_state_generation(copy), torvane_state_generation(store));
  const uint64_t copied = torvane_state_generation(copy);
  copy = store;
  EXPECT_NE(torvane_state_generation(copy), copied);
  AppStore moved = std::move(copy);
  EXPECT_NE(torvane_state_generation(moved), torvane_state_generation(store));
}

TEST(TorvaneStateGeneration, EveryChangeReachesTheSyncAndTheView) {
  struct Step {
    const char* name;
    std::function<void(AppStore&)> change;
    // The view sees a change behind the accessor only by a list's length.
    bool view_sees = true;
  };
  const std::vector<Step> steps = {
      {"a task's prompt through the accessor",
       [](AppStore& s) { store_torvane_state(s).scheduled_tasks[3].prompt = "新的指令"; }},
      {"a task's last run through the accessor",
       [](AppStore& s) { store_torvane_state(s).scheduled_tasks[0].last_run_at = "7777"; }},
      {"a long-cycle round through the accessor",
       [](AppStore& s) { store_torvane_state(s).long_cycle_tasks[0].completed_rounds = 2; }},
      {"a task re-timed to the front",
       [](AppStore& s) { store_torvane_state(s).scheduled_tasks[5].updated_at = "9999"; }},
      {"a task added through the accessor",
       [](AppStore& s) { store_torvane_state(s).scheduled_tasks.push_back(scheduled(40)); }},
      {"a task removed through the accessor",
       [](AppStore& s) {
         auto& tasks = store_torvane_state(s).scheduled_tasks;
         tasks.erase(tasks.begin() + 2);
       }},
      {"a definition changed through the list",
       [](AppStore& s) { store_list<TorvaneJobDefinitionRecord>(s)[1].title = "别的标题"; }},
      {"a definition changed in place", [](AppStore& s) { job_definition_to_change(s, 0).enabled = false; }},
      {"a definition dropped through the list",
       [](AppStore& s) { store_list<TorvaneJobDefinitionRecord>(s).pop_back(); }},
      // Behind the accessors: seen by the lists' lengths and buffers.
      {"a task added behind the accessor",
       [](AppStore& s) { s.torvane_state.scheduled_tasks.push_back(scheduled(41)); }},
      {"the tasks replaced behind the accessor",
       [](AppStore& s) {
         auto tasks = s.torvane_state.scheduled_tasks;
         tasks[1].name = "换过的";
         s.torvane_state.scheduled_tasks = std::move(tasks);
       },
       false},
      {"the definitions replaced behind the accessor",
       [](AppStore& s) {
         auto definitions = s.torvane_job_definitions;
         definitions[2].title = "换过的";
         s.torvane_job_definitions = std::move(definitions);
       }},
      {"nothing", [](AppStore&) {}},
  };
  AppStore store = store_of_tasks(12);
  RunnerStatusTexts kept;
  auto view_text = [&] {
    return *torvane_runner_status_text(store_torvane_state(std::as_const(store)), kept,
                                       torvane_state_generation(store));
  };
  (void)view_text();
  for (const Step& step : steps) {
    step.change(store);
    sync_job_definitions(store);
    EXPECT_EQ(store_list<TorvaneJobDefinitionRecord>(std::as_const(store)), rebuilt(store)) << step.name;
    const std::string view = view_text();
    if (step.view_sees)
      EXPECT_EQ(view, json_compact_text(torvane_runner_status_json(store_torvane_state(std::as_const(store)))))
          << step.name;
    else (void)store_torvane_state(store);  // as the program's change would have
  }
}

TEST(TorvaneStateGeneration, AnUnchangedRunnerCostsNoLookAtItsTasks) {
  AppStore store = store_of_tasks(3);
  EXPECT_TRUE(job_definitions_synced(store));
  EXPECT_FALSE(sync_job_definitions(store));
  RunnerStatusTexts kept;
  const uint64_t generation = torvane_state_generation(store);
  auto first = torvane_runner_status_text(store_torvane_state(std::as_const(store)), kept, generation);
  auto again = torvane_runner_status_text(store_torvane_state(std::as_const(store)), kept, generation);
  EXPECT_EQ(first.get(), again.get());
  store_torvane_state(store).scheduled_tasks[0].name = "改名";
  EXPECT_FALSE(job_definitions_synced(store));
  EXPECT_TRUE(sync_job_definitions(store));
  EXPECT_TRUE(job_definitions_synced(store));
}

// The view the store keeps beside it, brought up to date from the tasks a
// told change names (looking at those alone), gives the whole view's text
// through told changes one after another, a told change that renamed its
// task's id, one that changed nothing, and told changes around a change
// through the accessor.
TEST(TorvaneStateGeneration, ToldTaskChangesGiveTheWholeViewsText) {
  AppStore store = store_of_tasks(12);
  auto view_text = [&] {
    return *torvane_runner_status_text(store_torvane_state(std::as_const(store)), runner_status_texts(store),
                                       torvane_state_generation(store));
  };
  (void)view_text();
  struct Step {
    const char* name;
    std::function<void(AppStore&)> change;
  };
  const std::vector<Step> steps = {
      {"one task's run", [](AppStore& s) { store_scheduled_task_to_change(s, 3).last_run_at = "9000"; }},
      {"two tasks told one after the other",
       [](AppStore& s) {
         store_scheduled_task_to_change(s, 7).last_result = "success";
         store_scheduled_task_to_change(s, 0).last_run_at = "9001";
       }},
      {"a told change that changed nothing", [](AppStore& s) { (void)store_scheduled_task_to_change(s, 5); }},
      {"a told task's id changed", [](AppStore& s) { store_scheduled_task_to_change(s, 2).id = "task-a"; }},
      {"a told change, then one through the accessor",
       [](AppStore& s) {
         store_scheduled_task_to_change(s, 4).name = "四";
         store_torvane_state(s).is_ticking = true;
       }},
      {"one through the accessor, then a told change",
       [](AppStore& s) {
         store_torvane_state(s).scheduled_tasks[9].name = "九";
         store_scheduled_task_to_change(s, 10).name = "十";
       }},
  };
  for (const Step& step : steps) {
    step.change(store);
    EXPECT_EQ(view_text(), json_compact_text(torvane_runner_status_json(store_torvane_state(std::as_const(store)))))
        << step.name;
  }
}

// The scheduled tasks found by id through the positions kept beside their
// list answer what a walk answers (the first with the id, and whether it is
// the only one) after told changes that keep or change a task's id, changes
// through the accessor, a list grown behind it and a copy.
TEST(TorvaneStateGeneration, TaskPositionsAnswerWhatAWalkAnswers) {
  AppStore store = store_of_tasks(8);
  auto expect_agree = [&](const char* step) {
    const auto& tasks = store_torvane_state(std::as_const(store)).scheduled_tasks;
    for (const std::string id : {"task-0", "task-3", "task-7", "task-9", "task-a", "task-b", "task-41"}) {
      std::optional<size_t> first;
      size_t held = 0;
      for (size_t i = 0; i < tasks.size(); ++i)
        if (tasks[i].id == id) {
          if (!first) first = i;
          ++held;
        }
      auto found = scheduled_task_position(std::as_const(store), id);
      ASSERT_EQ(found.has_value(), first.has_value()) << step << ": " << id;
      if (!found) continue;
      EXPECT_EQ(found->at, *first) << step << ": " << id;
      EXPECT_EQ(found->only, held == 1) << step << ": " << id;
    }
  };
  expect_agree("counted");
  const std::vector<std::pair<const char*, std::function<void(AppStore&)>>> steps = {
      {"a told change keeping the id", [](AppStore& s) { store_scheduled_task_to_change(s, 3).last_run_at = "1"; }},
      {"a told id changed", [](AppStore& s) { store_scheduled_task_to_change(s, 2).id = "task-a"; }},
      {"a told id changed to one held", [](AppStore& s) { store_scheduled_task_to_change(s, 5).id = "task-7"; }},
      {"a told id changed back", [](AppStore& s) { store_scheduled_task_to_change(s, 5).id = "task-5"; }},
      {"an id changed through the accessor",
       [](AppStore& s) { store_torvane_state(s).scheduled_tasks[0].id = "task-b"; }},
      {"a task added behind the accessor",
       [](AppStore& s) { s.torvane_state.scheduled_tasks.push_back(scheduled(41)); }},
      {"a task removed through the accessor",
       [](AppStore& s) {
         auto& tasks = store_torvane_state(s).scheduled_tasks;
         tasks.erase(tasks.begin() + 1);
       }},
      {"a copy of the store", [](AppStore& s) { s = AppStore(s); }},
  };
  for (const auto& [name, change] : steps) {
    change(store);
    expect_agree(name);
  }
}

// The program reaches the runner state and the definitions only through
// their accessors (app_state/store_lists.h, app_state/job_definition_index.h),
// so a change in place of a task or a definition always draws a generation.
TEST(TorvaneStateGeneration, NoCodeReachesTheMembersBehindTheirAccessors) {
  const std::filesystem::path src = std::filesystem::path(ZARVO_SOURCE_DIR) / "src";
  const std::regex direct(R"((\.|->)(torvane_state|torvane_job_definitions|torvane_job_executions)\b)");
  // The accessors themselves, and the workspace snapshot's own member of that name.
  const std::vector<std::string> allowed = {"app_state/store_lists.cpp", "app_state/job_definition_index.cpp",
                                            "workspace/workspace_snapshot.cpp"};
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string relative = entry.path().lexically_relative(src).generic_string();
    if (std::find(allowed.begin(), allowed.end(), relative) != allowed.end()) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    if (std::regex_search(body, direct)) found.push_back(relative);
  }
  EXPECT_TRUE(found.empty()) << "reached directly in " << (found.empty() ? "" : found.front());
}

}  // namespace
}  // namespace zarvo
