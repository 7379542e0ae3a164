// The store file after changes of the torvane job definitions and
// executions: the background writer turns into text only the records the
// changes told of (a manual run's enqueue, claim, start and outcome, the
// definitions' sync moving a re-timed definition, the trim of finished
// executions, and any set, append, insert or erase through the accounted
// changes), compares the lists with what it last wrote when a change did
// not tell, turns into text of the runner's tasks only those told of, else
// those between the ones equal at the front and back, and the file (read as a start reads
// it, journal and all) is
// byte for byte what a full save of the same store writes, over random
// sequences of told and untold changes saved together or apart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/job_definition_index.h"
#include "app_state/store_access.h"
#include "app_state/store_list_texts.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_operations.h"
#include "scheduler/job_outcomes.h"
#include "scheduler/job_queue.h"
#include "support/held_texts_save.h"

namespace zarvo {
namespace {

constexpr int kTasks = 40;
constexpr int64_t kNow = 1'790'000'000'000;

void plant(AppStore& s) {
  TorvaneStateRecord& runner = store_torvane_state(s);
  for (int i = 0; i < kTasks; ++i) {
    TorvaneScheduledTaskRecord t;
    t.id = "task-" + std::to_string(i);
    t.name = "任务 \"" + std::to_string(i) + "\"";
    t.enabled = true;
    t.mode = "interval";
    t.interval_minutes = 60;
    t.prompt = "每小时整理一次进展\n并写成简报";
    t.created_at = t.updated_at = std::to_string(kNow - 1000 - i);
    t.next_run_at = std::to_string(kNow + 600'000 + i);
    runner.scheduled_tasks.push_back(t);
  }
  sync_job_definitions(s);
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(std::as_const(s));
  auto& executions = store_list<TorvaneJobExecutionRecord>(s);
  // The first definition close to the trim's limit of finished runs.
  for (size_t i = 0; i < kFinishedExecutionsKept + 60; ++i) {
    TorvaneJobExecutionRecord e;
    e.id = "jobexec-planted-" + std::to_string(i);
    e.definition_id = definitions[i < kFinishedExecutionsKept ? 0 : i % definitions.size()].id;
    e.status = i % 7 ? "succeeded" : "dead_lettered";
    e.updated_at = std::to_string(kNow - 5000 + static_cast<int64_t>(i));
    e.checkpoints.push_back(Json{{"at", e.updated_at}, {"text", "第 " + std::to_string(i) + " 次"}});
    executions.push_back(std::move(e));
  }
}

class TorvaneListsStoreSave : public testing::HeldTextsSave {
 protected:
  void SetUp() override {
    HeldTextsSave::SetUp();
    ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
      plant(s);
      return true;
    }));
  }

  void change(const std::function<void(AppStore&)>& body) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                  body(s);
                  return 0;
                }).ok());
  }
  // The kept lists' records (and the runner's tasks) the writer turned into
  // text since the last call.
  uint64_t member_texts_made() { return made_since(&StoreListTexts::member_texts_made, member_texts_before_); }
  uint64_t runner_task_texts_made() {
    return made_since(&StoreListTexts::runner_task_texts_made, runner_tasks_before_);
  }
  uint64_t made_since(std::atomic<uint64_t> StoreListTexts::*counter, uint64_t& before) {
    const auto& texts = state->store_writer->list_texts;
    const uint64_t now = texts ? (texts.get()->*counter).load() : 0;
    const uint64_t made = now - before;
    before = now;
    return made;
  }
  size_t definitions() {
    return with_store(*state, [](const AppStore& s) { return store_list<TorvaneJobDefinitionRecord>(s).size(); })
        .value();
  }

 private:
  uint64_t member_texts_before_ = 0;
  uint64_t runner_tasks_before_ = 0;
};

// One manual run's store steps, each a change of its own when `apart`.
void manual_run(const std::function<void(const std::function<void(AppStore&)>&)>& step, const std::string& task,
                int64_t now, bool fails) {
  std::string execution;
  std::optional<LeasedJobExecution> lease;
  step([&](AppStore& s) {
    sync_job_definitions(s);
    auto at = job_definition_source_position(s, "scheduled", task);
    if (!at) return;
    auto id = enqueue_manual_job_run(s, store_list<TorvaneJobDefinitionRecord>(std::as_const(s))[*at].id,
                                     "manual-scheduled-now", now);
    if (id.ok()) execution = *id;
  });
  if (execution.empty()) return;
  step([&](AppStore& s) {
    auto claimed = claim_job_execution(s, now, execution, RunsInFlight{});
    if (claimed.ok() && claimed->has_value()) lease = **claimed;
  });
  if (!lease) return;
  step([&](AppStore& s) { (void)start_job_execution(s, lease->execution_id, std::to_string(now)); });
  step([&](AppStore& s) {
    if (fails) (void)fail_job_execution(s, *lease, "随机失败", now + 1);
    else (void)complete_job_execution(s, *lease, Json{{"response", "完成了 \"本轮\""}}, now + 1);
  });
  step([&](AppStore& s) {
    sync_job_definitions(s);
    (void)trim_finished_executions(s);
  });
}

TEST_F(TorvaneListsStoreSave, ToldChangesTurnOnlyTheirRecordsIntoTextAndUntoldOnesAreCompared) {
  expect_whole_text("planted");
  (void)member_texts_made();
  const size_t count = definitions();
  ASSERT_EQ(count, static_cast<size_t>(kTasks));

  // Two definitions far apart: those two alone (a comparison would take
  // every one between).
  change([](AppStore& s) {
    store_element_to_change<TorvaneJobDefinitionRecord>(s, 2).title = "改过的标题";
    store_element_to_change<TorvaneJobDefinitionRecord>(s, 35).title = "又改过";
  });
  expect_whole_text("two told sets");
  EXPECT_EQ(member_texts_made(), 2u);

  // The same through the plain accessor: compared, from the first change
  // to the last.
  change([](AppStore& s) {
    store_list<TorvaneJobDefinitionRecord>(s)[2].title = "不说的改动";
    store_list<TorvaneJobDefinitionRecord>(s)[35].title = "也不说";
  });
  expect_whole_text("two untold sets");
  EXPECT_EQ(member_texts_made(), 34u);

  // A told change after an untold one cannot stand for both.
  change([](AppStore& s) {
    store_list<TorvaneJobDefinitionRecord>(s)[5].title = "先不说";
    store_element_to_change<TorvaneJobDefinitionRecord>(s, 30).title = "再说";
  });
  expect_whole_text("told after untold");
  EXPECT_EQ(member_texts_made(), 26u);

  // The definitions made again from their tasks (told sets of the four).
  change([](AppStore& s) { sync_job_definitions(s); });
  expect_whole_text("synced");
  EXPECT_EQ(member_texts_made(), 4u);

  // A manual run, each step saved apart: one or two records each, and of
  // the runner's tasks only the one its outcome re-times.
  int64_t now = kNow;
  (void)runner_task_texts_made();
  manual_run(
      [&](const std::function<void(AppStore&)>& body) {
        change(body);
        expect_whole_text("manual run step");
        EXPECT_LE(member_texts_made(), 2u);
      },
      "task-17", ++now, false);
  EXPECT_EQ(runner_task_texts_made(), 1u);

  // Two of the runner's tasks told far apart: those two alone; the same
  // through the runner state's plain accessor: compared from both ends.
  change([](AppStore& s) {
    store_scheduled_task_to_change(s, 3).last_result = "说过的";
    store_scheduled_task_to_change(s, 35).last_result = "也说过";
  });
  expect_whole_text("two told tasks");
  EXPECT_EQ(runner_task_texts_made(), 2u);
  change([](AppStore& s) {
    store_torvane_state(s).scheduled_tasks[3].last_result = "没说";
    store_torvane_state(s).scheduled_tasks[35].last_result = "也没说";
  });
  expect_whole_text("two untold tasks");
  EXPECT_EQ(runner_task_texts_made(), 33u);
  change([](AppStore& s) {
    store_scheduled_task_to_change(s, 8).last_result = "先说";
    store_torvane_state(s).last_tick_at = "1790000000123";
    store_scheduled_task_to_change(s, 30).last_result = "后说";
  });
  expect_whole_text("told tasks around an untold change");
  EXPECT_EQ(runner_task_texts_made(), 23u);

  // Appends, inserts and erases told at both ends and in the middle.
  change([](AppStore& s) {
    TorvaneJobDefinitionRecord copy = store_list<TorvaneJobDefinitionRecord>(std::as_const(s))[3];
    copy.id = "jobdef-inserted";
    insert_into_store_list(s, 0, copy);
    copy.id = "jobdef-inserted-2";
    insert_into_store_list(s, 20, copy);
    erase_from_store_list<TorvaneJobDefinitionRecord>(s, 40);
    erase_from_store_list<TorvaneJobExecutionRecord>(s, 0);
    TorvaneJobExecutionRecord e;
    e.id = "jobexec-appended";
    e.definition_id = "jobdef-inserted";
    e.status = "queued";
    append_to_store_list(s, e);
  });
  expect_whole_text("inserted, erased, appended");
  EXPECT_EQ(member_texts_made(), 3u);

  // The store replaced by its own file read back.
  auto read_back = read_app_store_json(testing::read_store_text(state->store_path));
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  change([&](AppStore& s) {
    s = std::move(read_back).value();
    store_element_to_change<TorvaneJobExecutionRecord>(s, 4).status = "cancelled";
  });
  expect_whole_text("reload");
  change([](AppStore& s) { store_element_to_change<TorvaneJobExecutionRecord>(s, 9).status = "cancelled"; });
  expect_whole_text("after the reload");
  EXPECT_EQ(member_texts_made() > 0, true);
  change([](AppStore& s) { store_element_to_change<TorvaneJobExecutionRecord>(s, 11).status = "cancelled"; });
  expect_whole_text("told again");
  EXPECT_EQ(member_texts_made(), 1u);
}

// A random change of the two lists, told or not.
void random_change(AppStore& s, std::mt19937& random, int& serial) {
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(std::as_const(s));
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(s));
  const std::string mark = "第 " + std::to_string(++serial) + " 次 \\ \"改\"";
  switch (pick(13)) {
    case 0:
      if (!definitions.empty())
        store_element_to_change<TorvaneJobDefinitionRecord>(s, pick(definitions.size())).title = mark;
      break;
    case 1:
      if (!executions.empty())
        store_element_to_change<TorvaneJobExecutionRecord>(s, pick(executions.size()))
            .checkpoints.push_back(Json{{"text", mark}});
      break;
    case 2: {
      TorvaneJobExecutionRecord e;
      e.id = "jobexec-random-" + std::to_string(serial);
      e.definition_id = definitions.empty() ? "none" : definitions[pick(definitions.size())].id;
      e.status = "succeeded";
      e.output_summary = mark;
      append_to_store_list(s, e);
      break;
    }
    case 3:
      if (!executions.empty()) erase_from_store_list<TorvaneJobExecutionRecord>(s, pick(executions.size()));
      break;
    case 4: {
      // Set, then insert before it, then set it again where it moved to.
      if (definitions.size() < 3) break;
      const size_t at = 1 + pick(definitions.size() - 1);
      store_element_to_change<TorvaneJobDefinitionRecord>(s, at).title = mark;
      TorvaneJobDefinitionRecord copy = definitions[pick(definitions.size())];
      copy.id = "jobdef-random-" + std::to_string(serial);
      copy.source_task_id.reset();
      const size_t before = pick(at + 1);
      insert_into_store_list(s, before, copy);
      store_element_to_change<TorvaneJobDefinitionRecord>(s, at + 1).payload["changed"] = serial;
      if (pick(2)) erase_from_store_list<TorvaneJobDefinitionRecord>(s, pick(definitions.size()));
      break;
    }
    case 5:
      // Untold: a definition changed through the plain accessor.
      if (!definitions.empty()) store_list<TorvaneJobDefinitionRecord>(s)[pick(definitions.size())].title = mark;
      break;
    case 6: {
      // Untold: an execution erased through the plain accessor, then a told
      // change that cannot stand for it.
      auto& list = store_list<TorvaneJobExecutionRecord>(s);
      if (list.size() < 2) break;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(pick(list.size())));
      store_element_to_change<TorvaneJobExecutionRecord>(s, pick(list.size())).status = "cancelled";
      break;
    }
    case 7: {
      // A task re-timed: the sync makes its definition again and moves it.
      auto& tasks = store_torvane_state(s).scheduled_tasks;
      if (tasks.empty()) break;
      auto& task = tasks[pick(tasks.size())];
      task.updated_at = std::to_string(kNow + serial);
      task.last_result = mark;
      sync_job_definitions(s);
      break;
    }
    case 8: (void)trim_finished_executions(s); break;
    case 9:
      // Nothing of the two lists: another kept member and the settings.
      store_settings(s)["counter"] = serial;
      break;
    case 10: {
      // The runner's tasks changed in place, told or not.
      const auto& tasks = store_torvane_state(std::as_const(s)).scheduled_tasks;
      if (tasks.empty()) break;
      store_scheduled_task_to_change(s, pick(tasks.size())).last_result = mark;
      if (pick(2)) store_scheduled_task_to_change(s, pick(tasks.size())).prompt = mark;
      if (pick(3) == 0) store_torvane_state(s).scheduled_tasks[pick(tasks.size())].prompt = mark;
      break;
    }
    case 11: {
      // A task added or taken away (the next sync follows).
      auto& tasks = store_torvane_state(s).scheduled_tasks;
      if (pick(2) && tasks.size() > 2) {
        tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(pick(tasks.size())));
      } else {
        TorvaneScheduledTaskRecord t = tasks.empty() ? TorvaneScheduledTaskRecord{} : tasks[pick(tasks.size())];
        t.id = "task-random-" + std::to_string(serial);
        t.name = mark;
        tasks.insert(tasks.begin() + static_cast<std::ptrdiff_t>(pick(tasks.size() + 1)), t);
      }
      break;
    }
    case 12: {
      // The rest of the runner state.
      TorvaneStateRecord& runner = store_torvane_state(s);
      runner.last_tick_at = std::to_string(kNow + serial);
      if (pick(2)) runner.heartbeat = Json{{"note", mark}, {"scheduledTasks", Json::array()}};
      if (pick(16) == 0) runner.scheduled_tasks.clear();
      break;
    }
  }
}

TEST_F(TorvaneListsStoreSave, RandomToldAndUntoldChangesSavedTogetherOrApartGiveTheWholeText) {
  expect_whole_text("planted");
  int serial = 0;
  int64_t now = kNow;
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    std::mt19937 random(seed);
    for (int round = 0; round < 12; ++round) {
      const std::string step = "seed " + std::to_string(seed) + " round " + std::to_string(round);
      const int changes = std::uniform_int_distribution<int>(1, 4)(random);
      for (int c = 0; c < changes; ++c) {
        if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
          // A manual run, its steps saved together or each apart.
          const bool apart = std::uniform_int_distribution<int>(0, 1)(random) == 1;
          const std::string task = "task-" + std::to_string(std::uniform_int_distribution<int>(0, 3)(random));
          const bool fails = std::uniform_int_distribution<int>(0, 4)(random) == 0;
          manual_run(
              [&](const std::function<void(AppStore&)>& body) {
                change(body);
                if (apart) expect_whole_text(step + " run step");
              },
              task, ++now, fails);
          continue;
        }
        const int steps = std::uniform_int_distribution<int>(1, 5)(random);
        change([&](AppStore& s) {
          for (int i = 0; i < steps; ++i) random_change(s, random, serial);
        });
      }
      expect_whole_text(step);
      if (HasFailure()) return;
    }
  }
}

TEST_F(TorvaneListsStoreSave, ARecordTooDeepToReadBackKeepsThePreviousFileUntilItIsFixed) {
  expect_whole_text("planted");
  const std::string before = testing::read_store_text(state->store_path);
  Json deep = 1;
  for (size_t i = 0; i < kMaxStoredJsonNesting; ++i) deep = Json::array({deep});
  change([&](AppStore& s) { store_element_to_change<TorvaneJobExecutionRecord>(s, 5).input_snapshot = deep; });
  auto saved = wait_for_store_saved(*state, std::chrono::seconds(30));
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("nested beyond what the store reader reads"), std::string::npos) << saved.error();
  EXPECT_EQ(testing::read_store_text(state->store_path), before);

  change([](AppStore& s) {
    store_element_to_change<TorvaneJobExecutionRecord>(s, 5).input_snapshot = Json{{"kind", "fixed"}};
  });
  expect_whole_text("fixed");
}

// Definitions moved to the front by runs saved apart, then changed through
// the plain accessor: the writer compares them with what it last wrote in
// the list's order, so only the stretch between the two changes is turned
// into text; a told erase and another run after it still give the whole
// text.
TEST_F(TorvaneListsStoreSave, DefinitionsMovedByRunsThenChangedUntoldAreComparedInTheListsOrder) {
  expect_whole_text("planted");
  int64_t now = kNow;
  auto run = [&](const std::string& task) {
    manual_run(
        [&](const std::function<void(AppStore&)>& body) {
          change(body);
          expect_whole_text(task + " run step");
        },
        task, ++now, false);
  };
  for (const char* task : {"task-31", "task-4", "task-22", "task-12"}) run(task);
  ASSERT_EQ(with_store(*state,
                       [](const AppStore& s) { return *store_list<TorvaneJobDefinitionRecord>(s)[0].source_task_id; })
                .value(),
            "task-12");
  (void)member_texts_made();
  change([](AppStore& s) {
    store_list<TorvaneJobDefinitionRecord>(s)[10].title = "不说的改动";
    store_list<TorvaneJobDefinitionRecord>(s)[30].title = "也不说";
  });
  expect_whole_text("untold after moves");
  EXPECT_EQ(member_texts_made(), 21u);

  run("task-35");
  change([](AppStore& s) { erase_from_store_list<TorvaneJobDefinitionRecord>(s, 2); });
  expect_whole_text("told erase after a move");
  run("task-7");
  (void)member_texts_made();
  change([](AppStore& s) { store_list<TorvaneJobDefinitionRecord>(s)[5].title = "再不说"; });
  expect_whole_text("untold after a move and an erase");
  EXPECT_EQ(member_texts_made(), 1u);
}

}  // namespace
}  // namespace zarvo
