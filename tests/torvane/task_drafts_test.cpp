// Task drafts: the previewed intent proven by its token, stored as a disabled
// definition with its review docket, reused while pending, refused when the
// token, the intent or the verdict moved.
#include "commands/torvane_task_control/task_drafts.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane_task_control/task_preview.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

struct Stored {
  StoreList<TorvaneJobDefinitionRecord> definitions;
  std::vector<ReviewDocketRecord> dockets;
};

Stored stored(AppState& state) {
  return *with_store(state, [](const AppStore& store) {
    return Stored{store_list<TorvaneJobDefinitionRecord>(store), store.review_dockets};
  });
}

std::vector<std::string> checkpoint_types(const testing::RecordingSink& sink) {
  std::vector<std::string> out;
  for (const auto& event : sink.named("runtime:event")) {
    Json envelope = event.payload();
    if (envelope.value("eventType", "") == "runtime:checkpoint") out.push_back(envelope["payload"]["checkpointType"]);
    if (envelope.value("eventType", "") == "runtime:review-docket-changed") out.push_back("docket-changed");
  }
  return out;
}

Json with_token(Json intent, const Json& preview) {
  intent["previewToken"] = "  " + preview["previewToken"].get<std::string>() + " ";
  return intent;
}

TEST(TaskDrafts, DraftWithDocketThenReusedWhilePending) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  testing::ScopedRecordingSink sink;
  const Json intent = {{"name", "发布提醒"}, {"prompt", "写一段发布提醒"}, {"mode", "once"}, {"runAt", "4102444800000"}};
  Json preview = *preview_torvane_task(*state, intent);

  EXPECT_EQ(create_torvane_task_draft(*state, Json::object()).error(), "scheduled 任务至少需要 prompt 或 goal");
  EXPECT_EQ(create_torvane_task_draft(*state, intent).error(), "previewToken is required");
  Json blank = intent;
  blank["previewToken"] = "   ";
  EXPECT_EQ(create_torvane_task_draft(*state, blank).error(), "previewToken is required");
  Json other = intent;
  other["prompt"] = "别的提示";
  EXPECT_EQ(create_torvane_task_draft(*state, with_token(other, preview)).error(),
            "previewToken 已过期或与当前 intent 不匹配");
  EXPECT_TRUE(stored(*state).definitions.empty());

  auto created = create_torvane_task_draft(*state, with_token(intent, preview));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ((*created)["success"], true);
  EXPECT_EQ((*created)["created"], true);
  EXPECT_FALSE(created->contains("reviewDocketId"));
  std::string draft_id = (*created)["draftId"];
  EXPECT_EQ(draft_id.rfind("taskdraft-", 0), 0u);

  Stored after = stored(*state);
  ASSERT_EQ(after.definitions.size(), 1u);
  const TorvaneJobDefinitionRecord& draft = after.definitions[0];
  EXPECT_EQ(record_to_value(draft), (*created)["definition"]);
  EXPECT_EQ(draft.kind, "scheduled_draft");
  EXPECT_FALSE(draft.enabled);
  EXPECT_TRUE(draft.requires_confirmation);
  EXPECT_EQ(draft.draft_id, draft.id);
  EXPECT_EQ(draft.owner_context_id, "manual:torvane");
  EXPECT_EQ(draft.created_by, "task-control");
  EXPECT_EQ(draft.creator_mode, "torvane");
  EXPECT_EQ(draft.timezone, "local");
  EXPECT_EQ(draft.next_due_at, "4102444800000");
  EXPECT_EQ(draft.payload["draftState"], "pending");
  EXPECT_EQ(draft.payload["intent"]["prompt"], "写一段发布提醒");

  ASSERT_EQ(after.dockets.size(), 1u);
  const ReviewDocketRecord& docket = after.dockets[0];
  EXPECT_EQ(docket.source_kind, "torvane_task_draft");
  EXPECT_EQ(docket.source_id, draft_id);
  EXPECT_EQ(docket.status, "pending");
  EXPECT_EQ(docket.summary, "Torvane 请求创建 定时任务。");
  EXPECT_EQ(docket.priority, "normal");
  EXPECT_EQ(docket.decision_type, "torvane_task_confirm");
  EXPECT_EQ(docket.proposed_action["draftId"], draft_id);
  EXPECT_FALSE(docket.created_by_agent_id.has_value());
  EXPECT_EQ(docket.body.substr(0, docket.body.find('\n')), "名称：发布提醒");
  EXPECT_NE(docket.body.find("\n提示词：写一段发布提醒"), std::string::npos);

  // The old token no longer counts: the draft changed the verdict.
  EXPECT_EQ(create_torvane_task_draft(*state, with_token(intent, preview)).error(),
            "previewToken 已过期或与当前 intent 不匹配");
  // Previewed again, the same intent finds the pending draft: no second draft or docket.
  Json second_preview = *preview_torvane_task(*state, intent);
  auto again = create_torvane_task_draft(*state, with_token(intent, second_preview));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ((*again)["created"], false);
  EXPECT_EQ((*again)["draftId"], draft_id);
  EXPECT_EQ(stored(*state).definitions.size(), 1u);
  EXPECT_EQ(stored(*state).dockets.size(), 1u);
  EXPECT_EQ(checkpoint_types(*sink), (std::vector<std::string>{"task.previewed", "docket-changed", "task.created",
                                                               "task.previewed", "task.created"}));
  EXPECT_EQ(sink->named("torvane:runner-status").size(), 2u);
}

TEST(TaskDrafts, ByHandNoDocketAndLongCycleKinds) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const Json by_hand = {{"prompt", "p"}, {"mode", "once"}, {"runAt", "4102444800000"}, {"creatorMode", "ui-manual"}};
  Json preview = *preview_torvane_task(*state, by_hand);
  auto created = create_torvane_task_draft(*state, with_token(by_hand, preview));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ((*created)["definition"]["creatorMode"], "ui-manual");
  EXPECT_TRUE(stored(*state).dockets.empty());

  const Json long_cycle = {{"objective", "o"}, {"stepPrompt", "s"}, {"createdBy", "agent-7"}};
  Json long_preview = *preview_torvane_task(*state, long_cycle);
  auto long_made = create_torvane_task_draft(*state, Json{{"intent", long_cycle},
                                                          {"previewToken", long_preview["previewToken"]},
                                                          {"previewRunAt", long_preview["previewRunAt"]}});
  ASSERT_TRUE(long_made.ok()) << long_made.error();
  EXPECT_EQ((*long_made)["definition"]["kind"], "long_cycle_draft");
  ASSERT_EQ(stored(*state).dockets.size(), 1u);
  EXPECT_EQ(stored(*state).dockets[0].summary, "Torvane 请求创建 长周期任务。");
  EXPECT_EQ(stored(*state).dockets[0].created_by_agent_id, "agent-7");
}

// An interval's first run moves with the clock: the preview's token still
// counts with its run time, a little later; a changed intent does not.
TEST(TaskDrafts, MovingFirstRunKeepsTheTokenWithItsTime) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const Json hourly = {{"prompt", "巡检"}, {"mode", "interval"}, {"intervalMinutes", 60}};
  Json preview = *preview_torvane_task(*state, hourly);
  int64_t previewed_at = now_millis();
  while (now_millis() == previewed_at) {
  }
  Json bare = with_token(hourly, preview);
  EXPECT_EQ(create_torvane_task_draft(*state, bare).error(), "previewToken 已过期或与当前 intent 不匹配");
  Json changed = with_token(Json{{"prompt", "巡检"}, {"mode", "interval"}, {"intervalMinutes", 90}}, preview);
  changed["previewRunAt"] = preview["previewRunAt"];
  EXPECT_EQ(create_torvane_task_draft(*state, changed).error(), "previewToken 已过期或与当前 intent 不匹配");
  Json too_old = bare;
  too_old["previewRunAt"] =
      std::to_string(std::stoll(preview["previewRunAt"].get<std::string>()) - kPreviewRunAtDriftMs - 1);
  EXPECT_EQ(create_torvane_task_draft(*state, too_old).error(), "previewToken 已过期或与当前 intent 不匹配");
  EXPECT_TRUE(stored(*state).definitions.empty());

  bare["previewRunAt"] = preview["previewRunAt"];
  auto created = create_torvane_task_draft(*state, bare);
  ASSERT_TRUE(created.ok()) << created.error();
  // The draft keeps the fresh first run.
  EXPECT_GT(std::stoll((*created)["definition"]["nextDueAt"].get<std::string>()),
            std::stoll(preview["previewRunAt"].get<std::string>()));

  // A refused verdict is no draft, whatever the token.
  const Json too_often = {{"prompt", "p"}, {"mode", "interval"}, {"intervalMinutes", 1}};
  Json refused_preview = *preview_torvane_task(*state, too_often);
  Json refused = with_token(too_often, refused_preview);
  refused["previewRunAt"] = refused_preview["previewRunAt"];
  auto refusal = create_torvane_task_draft(*state, refused);
  ASSERT_FALSE(refusal.ok());
  EXPECT_EQ(refusal.error(), refused_preview["rejectionReasons"][0]);
  EXPECT_EQ(stored(*state).definitions.size(), 1u);
}

}  // namespace
}  // namespace zarvo
