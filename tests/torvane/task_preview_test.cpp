// The task preview: the policy's verdict answered and announced, nothing
// stored, whatever the verdict.
#include "commands/torvane_task_control/task_preview.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/torvane_records.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

std::vector<Json> previewed_checkpoints(const testing::RecordingSink& sink) {
  std::vector<Json> out;
  for (const auto& event : sink.named("runtime:event")) {
    Json envelope = event.payload();
    if (envelope.value("eventType", "") != "runtime:checkpoint") continue;
    if (envelope["payload"].value("checkpointType", "") == "task.previewed") out.push_back(envelope["payload"]);
  }
  return out;
}

TEST(TaskPreview, AnswersTheVerdictAndStoresNothing) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  testing::ScopedRecordingSink sink;
  const Json once = {{"name", "发布提醒"}, {"prompt", "p"}, {"mode", "once"}, {"runAt", "4102444800000"}};

  auto top = preview_torvane_task(*state, once);
  ASSERT_TRUE(top.ok()) << top.error();
  auto nested = preview_torvane_task(*state, Json{{"intent", once}, {"name", "ignored"}});
  ASSERT_TRUE(nested.ok()) << nested.error();
  EXPECT_EQ(*top, *nested);
  EXPECT_EQ((*top)["success"], true);
  EXPECT_EQ((*top)["policyDecision"], "allow");
  EXPECT_EQ((*top)["requiresConfirmation"], true);
  EXPECT_EQ((*top)["previewRunAt"], "4102444800000");
  EXPECT_EQ((*top)["conflictTasks"], Json::array());
  EXPECT_EQ((*top)["rejectionReasons"], Json::array());
  EXPECT_EQ((*top)["normalized"]["mode"], "once");
  EXPECT_EQ(top->size(), 12u);
  EXPECT_FALSE((*top)["previewToken"].get<std::string>().empty());

  // A refusal is an answer too, and still asks for confirmation.
  auto too_often = preview_torvane_task(*state, Json{{"prompt", "p"}, {"mode", "interval"}, {"intervalMinutes", 1}});
  ASSERT_TRUE(too_often.ok()) << too_often.error();
  EXPECT_EQ((*too_often)["policyDecision"], "reject");
  EXPECT_EQ((*too_often)["requiresConfirmation"], true);
  EXPECT_FALSE((*too_often)["rejectionReasons"].empty());

  auto checkpoints = previewed_checkpoints(*sink);
  ASSERT_EQ(checkpoints.size(), 3u);
  EXPECT_EQ(checkpoints[0]["summary"], "Task preview evaluated");
  EXPECT_EQ(checkpoints[0]["payload"], (Json{{"name", "发布提醒"},
                                             {"ownerScope", "manual:torvane"},
                                             {"actionType", "torvane_prompt"},
                                             {"decision", (*top)["decision"]},
                                             {"previewRunAt", "4102444800000"},
                                             {"policyDecision", "allow"}}));
  EXPECT_EQ(checkpoints[2]["payload"]["policyDecision"], "reject");

  // Bad intents and bad schedules answer their own texts, without a checkpoint.
  EXPECT_EQ(preview_torvane_task(*state, Json::object()).error(), "scheduled 任务至少需要 prompt 或 goal");
  EXPECT_EQ(preview_torvane_task(*state, Json{{"prompt", "p"}, {"mode", "once"}}).error(), "一次性任务需要 runAt");
  EXPECT_EQ(previewed_checkpoints(*sink).size(), 3u);

  auto stored = with_store(*state, [](const AppStore& store) {
    return store_list<TorvaneJobDefinitionRecord>(store).size() + store_torvane_state(store).scheduled_tasks.size();
  });
  EXPECT_EQ(*stored, 0u);
}

TEST(TaskPreview, ConflictsAreCitedByIdTitleAndState) {
  TaskConflictSummary conflict;
  conflict.definition_id = "jobdef-scheduled-scheduled-1";
  conflict.title = "日报";
  conflict.owner_scope = "manual:torvane";
  conflict.action_type = "torvane_prompt";
  conflict.lifecycle_state = "active";
  TaskConflictSummary second = conflict;
  second.definition_id = "taskdraft-2";
  second.lifecycle_state = "pending_confirmation";
  EXPECT_EQ(conflict_task_evidence_refs({}), Json::array());
  EXPECT_EQ(
      conflict_task_evidence_refs({conflict, second}),
      Json::parse(
          R"([{"kind":"conflict_task","definitionId":"jobdef-scheduled-scheduled-1","title":"日报","lifecycleState":"active"},
                            {"kind":"conflict_task","definitionId":"taskdraft-2","title":"日报","lifecycleState":"pending_confirmation"}])"));
}

}  // namespace
}  // namespace zarvo
