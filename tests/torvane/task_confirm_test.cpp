// Confirming a task draft: only the window's user confirms; the draft becomes
// a task with its definition and an approved docket, or goes with its docket
// rejected; a draft is settled once.
#include "commands/torvane_task_control/task_confirm.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/dispatch.h"
#include "commands/collab/docket_channels.h"
#include "commands/torvane_task_control/task_drafts.h"
#include "commands/torvane_task_control/task_preview.h"
#include "records/record.h"
#include "records/torvane_records.h"
#include "support/recording_sink.h"
#include "support/task_contract_steps.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

Result<Json> confirm_channel(AppState& state, const Json& payload, ChannelCaller caller) {
  return dispatch_ipc_channel(state, "torvane:task-confirm", payload, caller);
}

std::vector<std::pair<std::string, Json>> confirmed_checkpoints(const testing::RecordingSink& sink) {
  std::vector<std::pair<std::string, Json>> out;
  for (const auto& event : sink.named("runtime:event")) {
    Json envelope = event.payload();
    if (envelope.value("eventType", "") != "runtime:checkpoint") continue;
    if (envelope["payload"].value("checkpointType", "") != "task.confirmed") continue;
    out.emplace_back(envelope.value("taskId", ""), envelope["payload"]["payload"]);
  }
  return out;
}

const Json kOnce = {{"name", "发布提醒"}, {"prompt", "  "},           {"goal", "写发布提醒"},
                    {"mode", "once"},     {"runAt", "4102444800000"}, {"createdBy", "agent-7"}};

TEST(TaskConfirm, OnlyTheWindowConfirmsAndADraftSettlesOnce) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string draft_id = testing::draft_task(*state, kOnce);
  testing::ScopedRecordingSink sink;

  for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside}) {
    auto refused = confirm_channel(*state, Json{{"draftId", draft_id}, {"confirm", true}}, caller);
    EXPECT_EQ(refused.error(), "审批只能由用户在应用窗口中处理");
  }
  EXPECT_EQ(confirm_channel(*state, Json{{"draftId", "  "}, {"confirm", true}}, ChannelCaller::Window).error(),
            "draftId is required");
  EXPECT_EQ(testing::store_snapshot(*state).torvane_state.scheduled_tasks.size(), 0u);
  EXPECT_TRUE(confirmed_checkpoints(*sink).empty());

  auto confirmed =
      confirm_channel(*state, Json{{"draftId", " " + draft_id + " "}, {"confirm", true}}, ChannelCaller::Window);
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  const Json& result = (*confirmed)["result"];
  EXPECT_EQ(result["confirmed"], true);
  EXPECT_EQ(result["draftId"], draft_id);

  AppStore store = testing::store_snapshot(*state);
  ASSERT_EQ(store.torvane_state.scheduled_tasks.size(), 1u);
  const TorvaneScheduledTaskRecord& task = store.torvane_state.scheduled_tasks[0];
  EXPECT_EQ(task.id.rfind("scheduled-", 0), 0u);
  EXPECT_TRUE(task.enabled);
  EXPECT_EQ(task.prompt, "写发布提醒");  // a blank prompt gives way to the goal
  EXPECT_EQ(task.mode, "once");
  EXPECT_EQ(task.run_at, "4102444800000");
  EXPECT_EQ(task.next_run_at, "4102444800000");
  EXPECT_FALSE(task.interval_minutes.has_value());

  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  ASSERT_EQ(definitions.size(), 1u);
  const TorvaneJobDefinitionRecord& definition = definitions[0];
  EXPECT_EQ(result["jobDefinitionId"], definition.id);
  EXPECT_EQ(result["definition"], record_to_value(definition));
  EXPECT_EQ(definition.source_task_id, task.id);
  EXPECT_FALSE(definition.requires_confirmation);
  EXPECT_EQ(definition.draft_id, draft_id);
  EXPECT_EQ(definition.created_by, "agent-7");
  EXPECT_EQ(definition.creator_mode, "torvane");
  EXPECT_EQ(definition.payload["draftId"], draft_id);
  EXPECT_EQ(definition.payload["goal"], "写发布提醒");
  EXPECT_EQ(definition.payload["policyDecision"], "allow");
  ASSERT_EQ(store.review_dockets.size(), 1u);
  EXPECT_EQ(store.review_dockets[0].status, "approved");
  EXPECT_TRUE(store.review_dockets[0].decided_at.has_value());

  auto checkpoints = confirmed_checkpoints(*sink);
  ASSERT_EQ(checkpoints.size(), 1u);
  EXPECT_EQ(checkpoints[0].first, definition.id);
  EXPECT_EQ(checkpoints[0].second, result);

  // Settled once: neither a second confirmation nor a discard finds it.
  for (bool confirm : {true, false}) {
    EXPECT_EQ(confirm_torvane_task_draft(*state, Json{{"draftId", draft_id}, {"confirm", confirm}}).error(),
              "任务草稿不存在");
  }
  // The task's own definition is no draft either.
  EXPECT_EQ(confirm_torvane_task_draft(*state, Json{{"draftId", definition.id}, {"confirm", true}}).error(),
            "任务草稿不存在");
  EXPECT_EQ(confirmed_checkpoints(*sink).size(), 1u);
}

TEST(TaskConfirm, AnyoneMayDiscardAndOnlyABooleanDecides) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string draft_id = testing::draft_task(*state, kOnce);
  testing::ScopedRecordingSink sink;
  // A text, a number or no answer at all decides nothing: the draft is kept.
  const Json before = record_to_value(testing::store_snapshot(*state));
  for (const Json& payload :
       {Json{{"draftId", draft_id}, {"confirm", "true"}}, Json{{"draftId", draft_id}, {"confirm", 1}},
        Json{{"draftId", draft_id}, {"confirm", "false"}}, Json{{"draftId", draft_id}}}) {
    for (ChannelCaller caller : {ChannelCaller::Window, ChannelCaller::AgentTool, ChannelCaller::Outside}) {
      auto refused = confirm_channel(*state, payload, caller);
      ASSERT_FALSE(refused.ok()) << payload.dump();
      EXPECT_EQ(refused.error(), "confirm 必须是布尔值：true 确认草稿，false 丢弃草稿") << payload.dump();
    }
  }
  EXPECT_EQ(record_to_value(testing::store_snapshot(*state)), before);
  EXPECT_TRUE(confirmed_checkpoints(*sink).empty());
  auto discarded = confirm_channel(*state, Json{{"draftId", draft_id}, {"confirm", false}}, ChannelCaller::AgentTool);
  ASSERT_TRUE(discarded.ok()) << discarded.error();
  EXPECT_EQ((*discarded)["result"], (Json{{"confirmed", false}, {"cancelled", true}, {"draftId", draft_id}}));
  AppStore store = testing::store_snapshot(*state);
  EXPECT_TRUE(store_list<TorvaneJobDefinitionRecord>(store).empty());
  EXPECT_TRUE(store.torvane_state.scheduled_tasks.empty());
  ASSERT_EQ(store.review_dockets.size(), 1u);
  EXPECT_EQ(store.review_dockets[0].status, "rejected");
  auto checkpoints = confirmed_checkpoints(*sink);
  ASSERT_EQ(checkpoints.size(), 1u);
  EXPECT_EQ(checkpoints[0].first, draft_id);
}

TEST(TaskConfirm, LongCycleDraftBecomesARunningTask) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string draft_id = testing::draft_task(*state, Json{{"objective", "涨粉"}, {"stepPrompt", "写一篇"}});
  auto confirmed = confirm_torvane_task_draft(*state, Json{{"draftId", draft_id}, {"confirm", true}});
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  AppStore store = testing::store_snapshot(*state);
  ASSERT_EQ(store.torvane_state.long_cycle_tasks.size(), 1u);
  const TorvaneLongCycleTaskRecord& task = store.torvane_state.long_cycle_tasks[0];
  EXPECT_EQ(task.id.rfind("long-cycle-", 0), 0u);
  EXPECT_EQ(task.status, "running");
  EXPECT_EQ(task.interval_minutes, 720);
  EXPECT_EQ(task.total_rounds, 12);
  EXPECT_EQ(task.completed_rounds, 0);
  EXPECT_EQ((*confirmed)["result"]["definition"]["sourceKind"], "long_cycle");
  EXPECT_EQ((*confirmed)["result"]["definition"]["payload"]["stepPrompt"], "写一篇");
}

// The user's decision on the draft's docket settles the draft.
TEST(TaskConfirm, DocketDecisionsSettleTheDraft) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  CliEscalationRouter no_cli = [](AppState&, std::string_view, const Json&) -> ChannelOutcome {
    return channel_not_handled();
  };
  std::string approved_id = testing::draft_task(*state, kOnce);
  std::string docket_id = testing::store_snapshot(*state).review_dockets.at(0).id;
  auto approved = decide_review_docket_command(*state, Json{{"docketId", docket_id}, {"decision", "approve"}}, no_cli);
  ASSERT_TRUE(approved.ok()) << approved.error();
  AppStore store = testing::store_snapshot(*state);
  EXPECT_EQ(store.torvane_state.scheduled_tasks.size(), 1u);
  EXPECT_EQ(store.review_dockets.at(0).status, "approved");
  ASSERT_EQ(store_list<TorvaneJobDefinitionRecord>(store).size(), 1u);
  EXPECT_EQ(store_list<TorvaneJobDefinitionRecord>(store)[0].draft_id, approved_id);

  testing::draft_task(*state, Json{{"prompt", "另一个"}, {"ownerScope", "agent:other"}});
  std::string second_docket = testing::store_snapshot(*state).review_dockets.at(1).id;
  auto rejected =
      decide_review_docket_command(*state, Json{{"docketId", second_docket}, {"decision", "reject"}}, no_cli);
  ASSERT_TRUE(rejected.ok()) << rejected.error();
  store = testing::store_snapshot(*state);
  EXPECT_EQ(store.torvane_state.scheduled_tasks.size(), 1u);
  EXPECT_EQ(store_list<TorvaneJobDefinitionRecord>(store).size(), 1u);
  EXPECT_EQ(store.review_dockets.at(1).status, "rejected");
}

}  // namespace
}  // namespace zarvo
