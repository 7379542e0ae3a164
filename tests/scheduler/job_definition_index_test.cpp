// The job definitions' sync against the whole rebuild it stands for, and
// the positions kept beside the definitions through inserts, removals,
// reorders and changes in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/job_definition_index.h"
#include "app_state/store_lists.h"
#include "json/json_write.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_queue.h"

namespace zarvo {
namespace {

TorvaneScheduledTaskRecord scheduled(std::string id, std::string updated) {
  TorvaneScheduledTaskRecord t;
  t.id = std::move(id);
  t.name = "日报 " + t.id;
  t.enabled = true;
  t.mode = "interval";
  t.interval_minutes = 60;
  t.prompt = "写日报";
  t.created_at = "900";
  t.updated_at = std::move(updated);
  t.next_run_at = "5000";
  return t;
}

TorvaneLongCycleTaskRecord long_cycle(std::string id, std::string updated) {
  TorvaneLongCycleTaskRecord t;
  t.id = std::move(id);
  t.name = "长任务";
  t.enabled = true;
  t.status = "running";
  t.objective = "目标";
  t.step_prompt = "步骤";
  t.interval_minutes = 60;
  t.total_rounds = 3;
  t.updated_at = std::move(updated);
  return t;
}

// Five tasks (ties in `updatedAt` among them) and a definition made from none.
AppStore synced_store() {
  AppStore store;
  auto& runner = store_torvane_state(store);
  runner.scheduled_tasks = {scheduled("a", "300"), scheduled("b", "200"), scheduled("c", "200")};
  runner.scheduled_tasks[1].time = "09:00";
  runner.scheduled_tasks[1].weekdays = std::vector<int64_t>{1, 3};
  runner.long_cycle_tasks = {long_cycle("x", "250"), long_cycle("y", "200")};
  TorvaneJobDefinitionRecord free_one;
  free_one.id = "free";
  free_one.updated_at = "200";
  store_list<TorvaneJobDefinitionRecord>(store).push_back(free_one);
  rebuild_job_definitions(store);
  return store;
}

TorvaneJobDefinitionRecord& definition_of(AppStore& store, const std::string& task_id) {
  for (auto& d : store_list<TorvaneJobDefinitionRecord>(store))
    if (d.source_task_id == task_id) return d;
  throw std::logic_error("no definition of " + task_id);
}

std::string definitions_text(const AppStore& store) {
  std::string text;
  for (const auto& d : store_list<TorvaneJobDefinitionRecord>(store))
    text += json_compact_text(record_to_value(d)) + "\n";
  return text;
}

TEST(JobDefinitionSync, EqualsTheWholeRebuildWhateverIsOutOfStep) {
  struct Case {
    const char* name;
    std::function<void(AppStore&)> change;
  };
  auto task = [](AppStore& s, size_t i) -> TorvaneScheduledTaskRecord& {
    return store_torvane_state(s).scheduled_tasks[i];
  };
  auto cycle = [](AppStore& s, size_t i) -> TorvaneLongCycleTaskRecord& {
    return store_torvane_state(s).long_cycle_tasks[i];
  };
  const std::vector<Case> cases = {
      {"nothing", [](AppStore&) {}},
      {"a task's prompt", [&](AppStore& s) { task(s, 2).prompt = "改过"; }},
      {"a task's name and switch", [&](AppStore& s) { task(s, 0).name = "新名", task(s, 0).enabled = false; }},
      {"a task's mode and times", [&](AppStore& s) { task(s, 1).mode = "weekly", task(s, 1).time = "10:00"; }},
      {"a task's weekdays", [&](AppStore& s) { task(s, 1).weekdays = std::vector<int64_t>{2}; }},
      {"a task's interval gone", [&](AppStore& s) { task(s, 0).interval_minutes.reset(); }},
      {"a task's run",
       [&](AppStore& s) {
         task(s, 1).last_run_at = "700", task(s, 1).last_result = "success", task(s, 1).updated_at = "700";
       }},
      {"a task's error and next run",
       [&](AppStore& s) { task(s, 2).last_error = "坏了", task(s, 2).next_run_at.reset(); }},
      {"a task's one-off time", [&](AppStore& s) { task(s, 2).run_at = "8000"; }},
      {"a task moved back in time", [&](AppStore& s) { task(s, 0).updated_at = "100"; }},
      {"a tie broken the other way", [&](AppStore& s) { task(s, 2).updated_at = "201"; }},
      {"a long-cycle task's round",
       [&](AppStore& s) {
         cycle(s, 1).completed_rounds = 1, cycle(s, 1).status = "paused", cycle(s, 1).updated_at = "900";
       }},
      {"a long-cycle task's objective and step",
       [&](AppStore& s) { cycle(s, 0).objective = "新", cycle(s, 0).step_prompt = "新"; }},
      {"a definition's own time", [&](AppStore& s) { definition_of(s, "b").updated_at = "999"; }},
      {"a definition's due time", [&](AppStore& s) { definition_of(s, "a").next_due_at = "1"; }},
      {"a definition's title, kind and trigger",
       [&](AppStore& s) {
         auto& d = definition_of(s, "c");
         d.title = "别的", d.kind = "other", d.trigger_kind = "daily", d.progression_kind = "x", d.runtime_mode = "y";
       }},
      {"a definition's owner context", [&](AppStore& s) { definition_of(s, "y").owner_context_id = "ctx"; }},
      {"a definition's defaults gone",
       [&](AppStore& s) {
         auto& d = definition_of(s, "x");
         d.definition_fingerprint.reset(), d.timezone.reset(), d.missed_run_policy.reset(), d.owner_scope.reset();
       }},
      {"a definition's kept members",
       [&](AppStore& s) {
         auto& d = definition_of(s, "a");
         d.last_enqueued_at = "4", d.agent_intent_ref = "ref", d.requires_confirmation = true;
         d.payload["cooldown"] = Json{{"until", "9"}};
       }},
      {"a payload member gone", [&](AppStore& s) { definition_of(s, "b").payload.erase("prompt"); }},
      {"a payload's default gone", [&](AppStore& s) { definition_of(s, "b").payload.erase("policyDecision"); }},
      {"a payload number written as a fraction",
       [&](AppStore& s) { definition_of(s, "a").payload["intervalMinutes"] = 60.0; }},
      {"a payload number read without sign", [&](AppStore& s) { definition_of(s, "x").payload["totalRounds"] = 3u; }},
      {"a payload weekday as a fraction",
       [&](AppStore& s) {
         definition_of(s, "b").payload["weekdays"] = Json::array({1.0, 3});
       }},
      {"a payload that is an array", [&](AppStore& s) { definition_of(s, "c").payload = Json::array({1}); }},
      {"a payload member of another type", [&](AppStore& s) { definition_of(s, "y").payload["status"] = 1; }},
      {"the definitions reversed",
       [](AppStore& s) {
         auto& list = store_list<TorvaneJobDefinitionRecord>(s);
         std::reverse(list.begin(), list.end());
       }},
      {"a task added", [](AppStore& s) { store_torvane_state(s).scheduled_tasks.push_back(scheduled("d", "500")); }},
      {"a task removed",
       [](AppStore& s) {
         auto& tasks = store_torvane_state(s).scheduled_tasks;
         tasks.erase(tasks.begin());
       }},
      {"a task id held twice",
       [](AppStore& s) { store_torvane_state(s).scheduled_tasks.push_back(scheduled("b", "50")); }},
      {"a definition left over",
       [](AppStore& s) {
         auto copy = definition_of(s, "a");
         copy.id = "jobdef-scheduled-gone", copy.source_task_id = "gone";
         store_list<TorvaneJobDefinitionRecord>(s).push_back(copy);
       }},
      {"a definition doubled",
       [](AppStore& s) {
         auto copy = definition_of(s, "c");
         copy.title = "第二份";
         store_list<TorvaneJobDefinitionRecord>(s).push_back(copy);
       }},
      {"a definition swapped to the other kind", [](AppStore& s) { definition_of(s, "x").source_kind = "scheduled"; }},
      {"a definition of an odd kind",
       [](AppStore& s) {
         TorvaneJobDefinitionRecord odd;
         odd.id = "odd", odd.source_kind = "other", odd.source_task_id = "z";
         store_list<TorvaneJobDefinitionRecord>(s).push_back(odd);
       }},
      {"a free definition newest",
       [](AppStore& s) {
         for (auto& d : store_list<TorvaneJobDefinitionRecord>(s))
           if (d.id == "free") d.updated_at = "999";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppStore synced = synced_store();
    c.change(synced);
    AppStore whole = synced;
    const std::string before = definitions_text(synced);
    const bool changed = sync_job_definitions(synced);
    rebuild_job_definitions(whole);
    EXPECT_EQ(definitions_text(synced), definitions_text(whole));
    EXPECT_EQ(changed, before != definitions_text(synced));
    // And in step now: the next call changes nothing.
    EXPECT_FALSE(sync_job_definitions(synced));
  }
}

// Each lookup against a walk over the list, after every kind of change.
void expect_positions_right(const AppStore& store, const std::vector<std::string>& ids) {
  const auto& list = store_list<TorvaneJobDefinitionRecord>(store);
  for (const std::string& id : ids) {
    std::optional<size_t> walked;
    for (size_t i = 0; i < list.size() && !walked; ++i)
      if (list[i].id == id) walked = i;
    EXPECT_EQ(job_definition_position(store, id), walked) << id;
    for (const char* kind : {"scheduled", "long_cycle"}) {
      std::optional<size_t> by_source;
      for (size_t i = 0; i < list.size() && !by_source; ++i)
        if (list[i].source_kind == kind && list[i].source_task_id == id) by_source = i;
      EXPECT_EQ(job_definition_source_position(store, kind, id), by_source) << kind << " " << id;
    }
  }
}

TEST(JobDefinitionIndex, PositionsStayRightThroughEveryChange) {
  const std::vector<std::string> ids = {"a",
                                        "b",
                                        "c",
                                        "d",
                                        "x",
                                        "y",
                                        "free",
                                        "new",
                                        "jobdef-scheduled-a",
                                        "jobdef-scheduled-b",
                                        "jobdef-scheduled-d",
                                        "jobdef-long-cycle-y",
                                        "gone"};
  AppStore store = synced_store();
  struct Step {
    const char* name;
    std::function<void(AppStore&)> change;
  };
  const std::vector<Step> steps = {
      {"first look", [](AppStore&) {}},
      {"a task added and synced",
       [](AppStore& s) {
         store_torvane_state(s).scheduled_tasks.push_back(scheduled("d", "900"));
         sync_job_definitions(s);
       }},
      {"a task's time moved, so its definition moves",
       [](AppStore& s) {
         store_torvane_state(s).scheduled_tasks[2].updated_at = "50";
         sync_job_definitions(s);
       }},
      {"a task removed and synced",
       [](AppStore& s) {
         auto& tasks = store_torvane_state(s).scheduled_tasks;
         tasks.erase(tasks.begin());
         sync_job_definitions(s);
       }},
      {"a definition changed in place",
       [](AppStore& s) {
         auto at = job_definition_position(s, "jobdef-long-cycle-y");
         ASSERT_TRUE(at);
         job_definition_to_change(s, *at).updated_at = "1";
       }},
      {"a definition found to change",
       [](AppStore& s) {
         TorvaneJobDefinitionRecord* d = find_job_definition(s, "jobdef-scheduled-b");
         ASSERT_NE(d, nullptr);
         d->last_enqueued_at = "7";
       }},
      {"one appended through the list",
       [](AppStore& s) {
         TorvaneJobDefinitionRecord d;
         d.id = "new";
         store_list<TorvaneJobDefinitionRecord>(s).push_back(d);
       }},
      {"one erased from the front through the list",
       [](AppStore& s) {
         auto& list = store_list<TorvaneJobDefinitionRecord>(s);
         list.erase(list.begin());
       }},
      {"the list reversed",
       [](AppStore& s) {
         auto& list = store_list<TorvaneJobDefinitionRecord>(s);
         std::reverse(list.begin(), list.end());
       }},
      {"an id held twice",
       [](AppStore& s) {
         auto& list = store_list<TorvaneJobDefinitionRecord>(s);
         TorvaneJobDefinitionRecord twin = list.back();
         list.insert(list.begin(), twin);
       }},
      {"synced again", [](AppStore& s) { sync_job_definitions(s); }},
      {"the last moved to the front",
       [](AppStore& s) { move_job_definition(s, store_list<TorvaneJobDefinitionRecord>(s).size() - 1, 0); }},
      {"the first moved to the back",
       [](AppStore& s) { move_job_definition(s, 0, store_list<TorvaneJobDefinitionRecord>(s).size() - 1); }},
      {"one moved past the other of its id",
       [](AppStore& s) {
         // A twin of the first at the back, the positions counted with it,
         // then the twin moved before the first.
         auto& list = store_list<TorvaneJobDefinitionRecord>(s);
         TorvaneJobDefinitionRecord twin = list.front();
         list.push_back(twin);
         ASSERT_EQ(job_definition_position(s, twin.id), 0u);
         move_job_definition(s, store_list<TorvaneJobDefinitionRecord>(s).size() - 1, 0);
       }},
      {"one moved by one", [](AppStore& s) { move_job_definition(s, 1, 2); }},
      {"synced with each held once",
       [](AppStore& s) {
         store_list<TorvaneJobDefinitionRecord>(s).clear();
         sync_job_definitions(s);
         (void)job_definition_position(s, "free");
       }},
      {"moved back and forth past each other",
       [](AppStore& s) {
         const size_t last = store_list<TorvaneJobDefinitionRecord>(s).size() - 1;
         move_job_definition(s, 0, last);
         move_job_definition(s, last - 1, 1);
         move_job_definition(s, 2, last);
         move_job_definition(s, last, 0);
       }},
      {"a hundred moves in a row",
       [](AppStore& s) {
         const size_t count = store_list<TorvaneJobDefinitionRecord>(s).size();
         for (size_t i = 0; i < 100; ++i) move_job_definition(s, (i * 7) % count, (i * 3 + 1) % count);
       }},
      {"the list replaced in the record itself",
       [](AppStore& s) { s.torvane_job_definitions = {s.torvane_job_definitions.back()}; }},
      {"emptied", [](AppStore& s) { store_list<TorvaneJobDefinitionRecord>(s).clear(); }},
      {"synced from nothing", [](AppStore& s) { sync_job_definitions(s); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(store);
    expect_positions_right(store, ids);
    // A copy starts without the positions and finds the same.
    AppStore copy = store;
    expect_positions_right(copy, ids);
  }
}

}  // namespace
}  // namespace zarvo
