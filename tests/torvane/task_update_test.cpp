// Changing a confirmed task: the patch rules, the reason kept, the checks in
// their order and before any change, the task's own cooldown not counting.
#include "commands/torvane_task_control/task_update.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/dispatch.h"
#include "commands/torvane_task_control/task_confirm.h"
#include "records/torvane_records.h"
#include "support/recording_sink.h"
#include "support/task_contract_steps.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

const Json kDaily = {
    {"name", "早报"}, {"prompt", "写早报"}, {"mode", "daily"}, {"time", "08:30"}, {"metadata", {{"topic", "news"}}}};

// A confirmed task's definition id.
std::string confirmed_task(AppState& state, const Json& intent) {
  std::string draft_id = testing::draft_task(state, intent);
  auto confirmed = confirm_torvane_task_draft(state, Json{{"draftId", draft_id}, {"confirm", true}});
  EXPECT_TRUE(confirmed.ok()) << confirmed.error();
  return confirmed.ok() ? (*confirmed)["result"]["jobDefinitionId"].get<std::string>() : "";
}

TorvaneJobDefinitionRecord definition_of(AppState& state, const std::string& id) {
  AppStore store = testing::store_snapshot(state);
  for (const auto& definition : store_list<TorvaneJobDefinitionRecord>(store))
    if (definition.id == id) return definition;
  ADD_FAILURE() << "no definition " << id;
  return {};
}

std::vector<Json> updated_checkpoints(const testing::RecordingSink& sink) {
  std::vector<Json> out;
  for (const auto& event : sink.named("runtime:event")) {
    Json envelope = event.payload();
    if (envelope["payload"].value("checkpointType", "") == "task.updated")
      out.push_back(envelope["payload"]["payload"]);
  }
  return out;
}

TEST(TaskUpdate, NoPatchRewritesTheTaskAndKeepsTheReason) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string id = confirmed_task(*state, kDaily);
  testing::ScopedRecordingSink sink;
  auto updated = update_torvane_task(*state, Json{{"jobDefinitionId", " " + id + " "}, {"reason", " 复查 "}});
  ASSERT_TRUE(updated.ok()) << updated.error();
  const Json& result = (*updated)["result"];
  EXPECT_EQ(result["jobDefinitionId"], id);
  TorvaneJobDefinitionRecord definition = definition_of(*state, id);
  EXPECT_EQ(result["definition"], record_to_value(definition));
  EXPECT_EQ(definition.payload["lastUpdatedReason"], "复查");
  EXPECT_EQ(definition.payload["metadata"], (Json{{"topic", "news"}}));
  EXPECT_EQ(definition.payload["policyDecision"], "allow");
  EXPECT_FALSE(definition.requires_confirmation);
  EXPECT_EQ(definition.created_by, "task-control");
  EXPECT_EQ(result["preview"]["normalized"]["time"], "08:30");
  auto checkpoints = updated_checkpoints(*sink);
  ASSERT_EQ(checkpoints.size(), 1u);
  EXPECT_EQ(checkpoints[0], (Json{{"jobDefinitionId", id}, {"reason", "复查"}, {"patch", Json::object()}}));
  EXPECT_FALSE(sink->named("torvane:runner-status").empty());
}

// One patch at a time over the daily task; what the task and definition show.
TEST(TaskUpdate, PatchFieldsFollowTheirRules) {
  struct Case {
    const char* label;
    Json patch;
    std::function<void(const TorvaneScheduledTaskRecord&, const TorvaneJobDefinitionRecord&)> check;
  };
  const std::vector<Case> cases = {
      {"blank name keeps the name",
       {{"name", "   "}},
       [](const auto& task, const auto&) { EXPECT_EQ(task.name, "早报"); }},
      {"name trimmed",
       {{"name", " 晚报 "}},
       [](const auto& task, const auto& d) {
         EXPECT_EQ(task.name, "晚报");
         EXPECT_EQ(d.title, "晚报");
       }},
      {"fractional interval ignored",
       {{"mode", "interval"}, {"intervalMinutes", 30.5}},
       [](const auto& task, const auto&) { EXPECT_EQ(task.interval_minutes, 60); }},
      {"whole interval taken",
       {{"mode", "interval"}, {"intervalMinutes", 30}},
       [](const auto& task, const auto&) { EXPECT_EQ(task.interval_minutes, 30); }},
      {"interval as text ignored",
       {{"mode", "interval"}, {"intervalMinutes", "30"}},
       [](const auto& task, const auto&) { EXPECT_EQ(task.interval_minutes, 60); }},
      {"weekdays keep their integers",
       {{"mode", "weekly"}, {"weekdays", Json::array({1, "2", 3.5, 5})}},
       [](const auto& task, const auto&) {
         EXPECT_EQ(task.weekdays, (std::vector<int64_t>{1, 5}));
       }},
      {"metadata null",
       {{"metadata", nullptr}},
       [](const auto&, const auto& d) { EXPECT_TRUE(d.payload["metadata"].is_null()); }},
      {"prompt replaced",
       {{"prompt", "写晚报"}},
       [](const auto& task, const auto& d) {
         EXPECT_EQ(task.prompt, "写晚报");
         EXPECT_NE(d.definition_fingerprint, std::nullopt);
       }},
      {"require_confirm waits for the user, switched off",
       {{"actionType", "publish"}, {"riskRationale", "用户要求"}},
       [](const auto& task, const auto& d) {
         EXPECT_EQ(d.payload["policyDecision"], "require_confirm");
         EXPECT_EQ(d.payload["actionType"], "publish");
         EXPECT_TRUE(d.requires_confirmation);
         EXPECT_FALSE(d.enabled);
         EXPECT_FALSE(task.enabled);
       }},
      {"creator fields cannot be patched",
       {{"createdBy", "agent-9"}, {"creatorMode", "admin"}, {"kind", "long_cycle"}},
       [](const auto& task, const auto& d) {
         EXPECT_EQ(d.created_by, "task-control");
         EXPECT_EQ(d.source_kind, "scheduled");
         EXPECT_EQ(task.mode, "daily");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    std::string id = confirmed_task(*state, kDaily);
    auto updated = update_torvane_task(*state, Json{{"jobDefinitionId", id}, {"reason", "改"}, {"patch", c.patch}});
    ASSERT_TRUE(updated.ok()) << updated.error();
    AppStore store = testing::store_snapshot(*state);
    ASSERT_EQ(store.torvane_state.scheduled_tasks.size(), 1u);
    c.check(store.torvane_state.scheduled_tasks[0], definition_of(*state, id));
  }
}

// A change the policy wants confirmed: the task waits switched off with a
// docket; the user's confirmation switches it on again, a discard leaves it
// off, and neither makes a second task.
TEST(TaskUpdate, AChangeToConfirmWaitsForTheUsersAnswer) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmed" : "discarded");
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    std::string id = confirmed_task(*state, kDaily);
    auto updated = update_torvane_task(
        *state, Json{{"jobDefinitionId", id},
                     {"reason", "改成发布"},
                     {"patch", {{"actionType", "publish"}, {"riskRationale", "用户要求"}, {"prompt", "把草稿发布"}}}});
    ASSERT_TRUE(updated.ok()) << updated.error();
    const Json& result = (*updated)["result"];
    EXPECT_EQ(result["requiresConfirmation"], true);
    ASSERT_TRUE(result["reviewDocketId"].is_string()) << result.dump();
    AppStore held = testing::store_snapshot(*state);
    ASSERT_EQ(held.review_dockets.size(), 2u);  // the creation's, settled, and the change's
    EXPECT_EQ(held.review_dockets.back().status, "pending");
    EXPECT_EQ(held.review_dockets.back().source_id, id);
    EXPECT_FALSE(held.torvane_state.scheduled_tasks[0].enabled);
    // A further change waits for the answer.
    EXPECT_FALSE(update_torvane_task(*state, Json{{"jobDefinitionId", id}, {"reason", "再改"}}).ok());

    auto answered = confirm_torvane_task_draft(*state, Json{{"draftId", id}, {"confirm", confirm}});
    ASSERT_TRUE(answered.ok()) << answered.error();
    EXPECT_EQ(answered->at("result")["confirmed"], confirm);
    AppStore after = testing::store_snapshot(*state);
    ASSERT_EQ(after.torvane_state.scheduled_tasks.size(), 1u);
    EXPECT_EQ(after.torvane_state.scheduled_tasks[0].enabled, confirm);
    EXPECT_EQ(after.torvane_state.scheduled_tasks[0].prompt, "把草稿发布");
    TorvaneJobDefinitionRecord definition = definition_of(*state, id);
    EXPECT_FALSE(definition.requires_confirmation);
    EXPECT_EQ(definition.enabled, confirm);
    EXPECT_EQ(after.review_dockets.back().status, confirm ? "approved" : "rejected");
  }
}

// The model changes a confirmed task through its tool: a new prompt, time
// or target waits for the user, switched off; a new name alone does not, nor
// does the user's own change from the window.
TEST(TaskUpdate, TheModelsChangeOfWhatRunsWaitsForTheUser) {
  struct Case {
    const char* label;
    ChannelCaller caller;
    Json patch;
    bool held;
  };
  const std::vector<Case> cases = {
      {"model changes the prompt", ChannelCaller::AgentTool, {{"prompt", "把所有草稿直接发布到公开账号"}}, true},
      {"model changes the time", ChannelCaller::AgentTool, {{"time", "03:00"}}, true},
      {"model changes the targets", ChannelCaller::AgentTool, {{"metadata", {{"accounts", {"public"}}}}}, true},
      {"model renames", ChannelCaller::AgentTool, {{"name", "早间简报"}}, false},
      {"user changes the prompt", ChannelCaller::Window, {{"prompt", "写晚报"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    std::string id = confirmed_task(*state, kDaily);
    auto updated = dispatch_ipc_channel(*state, "torvane:task-update",
                                        Json{{"jobDefinitionId", id}, {"reason", "改"}, {"patch", c.patch}}, c.caller);
    ASSERT_TRUE(updated.ok()) << updated.error();
    EXPECT_EQ((*updated)["result"]["requiresConfirmation"], c.held);
    AppStore store = testing::store_snapshot(*state);
    ASSERT_EQ(store.torvane_state.scheduled_tasks.size(), 1u);
    EXPECT_EQ(store.torvane_state.scheduled_tasks[0].enabled, !c.held);
    TorvaneJobDefinitionRecord definition = definition_of(*state, id);
    EXPECT_EQ(definition.requires_confirmation, c.held);
    EXPECT_EQ(definition.enabled, !c.held);
    if (!c.held) continue;
    // The model cannot confirm its own change; the user's confirmation runs it.
    auto self_confirmed = dispatch_ipc_channel(*state, "torvane:task-confirm", Json{{"draftId", id}, {"confirm", true}},
                                               ChannelCaller::AgentTool);
    EXPECT_TRUE(!self_confirmed.ok() || (*self_confirmed).value("success", true) == false) << self_confirmed->dump();
    EXPECT_TRUE(definition_of(*state, id).requires_confirmation);
    auto answered = confirm_torvane_task_draft(*state, Json{{"draftId", id}, {"confirm", true}});
    ASSERT_TRUE(answered.ok()) << answered.error();
    EXPECT_TRUE(testing::store_snapshot(*state).torvane_state.scheduled_tasks[0].enabled);
  }
}

TEST(TaskUpdate, RefusalsComeInOrderAndChangeNothing) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string id = confirmed_task(*state, kDaily);
  std::string draft_id = testing::draft_task(*state, Json{{"prompt", "草稿"}, {"ownerScope", "agent:x"}});
  Json deep = Json::array();
  for (int i = 0; i < 300; ++i) deep = Json::array({deep});
  struct Case {
    Json payload;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{{"reason", "r"}}, "jobDefinitionId is required"},
      {{{"jobDefinitionId", id}, {"reason", "  "}}, "reason is required"},
      {{{"jobDefinitionId", "nope"}, {"reason", "r"}, {"patch", nullptr}}, "任务定义不存在"},
      {{{"jobDefinitionId", draft_id}, {"reason", "r"}, {"patch", 5}},
       "草稿任务请重新 preview/create/confirm，不支持直接 update"},
      {{{"jobDefinitionId", id}, {"reason", "r"}, {"patch", nullptr}}, "patch 必须是对象"},
      {{{"jobDefinitionId", id}, {"reason", "r"}, {"patch", {{"metadata", deep}}}}, "任务数据过深或过大"},
      {{{"jobDefinitionId", id}, {"reason", "r"}, {"patch", {{"metadata", std::string(size_t{1} << 20, 'x')}}}},
       "任务数据过深或过大"},
      {{{"jobDefinitionId", id}, {"reason", "r"}, {"patch", {{"mode", "interval"}, {"intervalMinutes", 3}}}},
       "任务频率 3 分钟低于最小阈值 5 分钟。"},
      {{{"jobDefinitionId", id}, {"reason", "r"}, {"patch", {{"actionType", "publish"}}}},
       "高风险任务必须附带 riskRationale。"},
  };
  AppStore before = testing::store_snapshot(*state);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(update_torvane_task(*state, c.payload).error(), c.error);
  }
  AppStore after = testing::store_snapshot(*state);
  EXPECT_EQ(after.torvane_state, before.torvane_state);
  EXPECT_EQ(store_list<TorvaneJobDefinitionRecord>(after), store_list<TorvaneJobDefinitionRecord>(before));

  // A definition made by no task has nothing to update.
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                TorvaneJobDefinitionRecord loose;
                loose.id = "loose";
                store_list<TorvaneJobDefinitionRecord>(store).push_back(loose);
                return true;
              }).ok());
  EXPECT_EQ(update_torvane_task(*state, Json{{"jobDefinitionId", "loose"}, {"reason", "r"}}).error(),
            "当前任务定义没有可更新的 source");
}

// An active task is changed in place: neither its own definition nor its
// failure cooldown counts against it, and the update lifts the cooldown.
TEST(TaskUpdate, OwnDefinitionAndCooldownDoNotBlockTheUpdate) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string id = confirmed_task(*state, kDaily);
  ASSERT_TRUE(
      change_store(*state, [&](AppStore& store) {
        for (auto& definition : store_list<TorvaneJobDefinitionRecord>(store))
          definition.payload["cooldown"] = {{"state", "active"}, {"consecutiveFailures", 3}, {"reason", "超时"}};
        return true;
      }).ok());
  auto updated =
      update_torvane_task(*state, Json{{"jobDefinitionId", id}, {"reason", "恢复"}, {"patch", {{"time", "09:00"}}}});
  ASSERT_TRUE(updated.ok()) << updated.error();
  TorvaneJobDefinitionRecord definition = definition_of(*state, id);
  EXPECT_FALSE(definition.payload.contains("cooldown"));
  EXPECT_EQ(testing::store_snapshot(*state).torvane_state.scheduled_tasks.at(0).time, "09:00");
}

TEST(TaskUpdate, LongCycleTaskTakesObjectiveAndRounds) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string id = confirmed_task(*state, Json{{"objective", "涨粉"}, {"stepPrompt", "写一篇"}});
  auto updated = update_torvane_task(
      *state, Json{{"jobDefinitionId", id},
                   {"reason", "加长"},
                   {"patch", {{"totalRounds", 20}, {"intervalMinutes", 1440}, {"objective", " 稳定涨粉 "}}}});
  ASSERT_TRUE(updated.ok()) << updated.error();
  const TorvaneLongCycleTaskRecord& task = testing::store_snapshot(*state).torvane_state.long_cycle_tasks.at(0);
  EXPECT_EQ(task.objective, "稳定涨粉");
  EXPECT_EQ(task.step_prompt, "写一篇");
  EXPECT_EQ(task.total_rounds, 20);
  EXPECT_EQ(task.interval_minutes, 1440);
  EXPECT_EQ(task.status, "running");
  EXPECT_EQ(definition_of(*state, id).payload["objective"], "稳定涨粉");
}

}  // namespace
}  // namespace zarvo
