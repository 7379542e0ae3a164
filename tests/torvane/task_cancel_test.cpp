// Cancelling a task: drafts go with their dockets rejected; tasks are switched
// off or deleted at their source, their open execution cancelled either way.
#include "commands/torvane_task_control/task_cancel.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane_task_control/task_confirm.h"
#include "commands/torvane_task_control/task_drafts.h"
#include "commands/torvane_task_control/task_preview.h"
#include "helpers/time_ids.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"
#include "scheduler/job_operations.h"
#include "support/task_contract_steps.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

// A confirmed task with one queued execution; its definition id.
std::string confirmed_with_run(AppState& state, const Json& intent) {
  auto confirmed =
      confirm_torvane_task_draft(state, Json{{"draftId", testing::draft_task(state, intent)}, {"confirm", true}});
  std::string id = (*confirmed)["result"]["jobDefinitionId"];
  EXPECT_TRUE(edit_store(state, [&](AppStore& store) {
    return enqueue_manual_job_run(store, id, "manual", now_millis()).ok();
  }));
  return id;
}

TEST(TaskCancel, DraftsGoWithTheirDocketsRejected) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  EXPECT_EQ(cancel_torvane_task(*state, Json{{"jobDefinitionId", "  "}}).error(), "jobDefinitionId is required");
  EXPECT_EQ(cancel_torvane_task(*state, Json{{"draftId", "nope"}}).error(), "任务定义不存在");
  std::string id = testing::draft_task(*state, Json{{"prompt", "p"}, {"mode", "once"}, {"runAt", "4102444800000"}});
  auto cancelled = cancel_torvane_task(*state, Json{{"jobDefinitionId", " "}, {"draftId", id}});
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ((*cancelled)["result"], (Json{{"cancelled", true}, {"jobDefinitionId", id}, {"draft", true}}));
  AppStore store = testing::store_snapshot(*state);
  EXPECT_TRUE(store_list<TorvaneJobDefinitionRecord>(store).empty());
  ASSERT_EQ(store.review_dockets.size(), 1u);
  EXPECT_EQ(store.review_dockets[0].status, "rejected");
}

TEST(TaskCancel, KeptSourcesAreSwitchedOffDeletedOnesTakeTheirRunsAlong) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string kept = confirmed_with_run(*state, Json{{"objective", "o"}, {"stepPrompt", "s"}});
  auto cancelled =
      cancel_torvane_task(*state, Json{{"jobDefinitionId", kept}, {"reason", " "}, {"deleteSource", "yes"}});
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ((*cancelled)["result"],
            (Json{{"cancelled", true}, {"jobDefinitionId", kept}, {"reason", "Cancelled by task control"}}));
  AppStore store = testing::store_snapshot(*state);
  ASSERT_EQ(store.torvane_state.long_cycle_tasks.size(), 1u);
  EXPECT_FALSE(store.torvane_state.long_cycle_tasks[0].enabled);
  EXPECT_EQ(store.torvane_state.long_cycle_tasks[0].status, "cancelled");
  EXPECT_EQ(store.torvane_state.long_cycle_tasks[0].last_error, "Cancelled by task control");
  ASSERT_EQ(store_list<TorvaneJobExecutionRecord>(store).size(), 1u);
  EXPECT_EQ(store_list<TorvaneJobExecutionRecord>(store)[0].status, "cancelled");
  EXPECT_TRUE(cancel_torvane_task(*state, Json{{"jobDefinitionId", kept}}).ok());

  std::string deleted =
      confirmed_with_run(*state, Json{{"prompt", "p2"}, {"mode", "once"}, {"runAt", "4102444800000"}});
  auto gone =
      cancel_torvane_task(*state, Json{{"jobDefinitionId", deleted}, {"reason", "不要了"}, {"deleteSource", true}});
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_EQ((*gone)["result"]["deleted"], true);
  store = testing::store_snapshot(*state);
  EXPECT_TRUE(store.torvane_state.scheduled_tasks.empty());
  for (const auto& d : store_list<TorvaneJobDefinitionRecord>(store)) EXPECT_NE(d.id, deleted);
  // The deleted task's run does not outlive it.
  int runs = 0;
  for (const auto& e : store_list<TorvaneJobExecutionRecord>(store)) {
    if (e.definition_id != deleted) continue;
    ++runs;
    EXPECT_EQ(e.status, "cancelled");
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace zarvo
