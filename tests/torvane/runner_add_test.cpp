// Adding runner tasks from the panel's form: the form's field rules, the
// task made in one call for the window's user and switched off on request,
// and a draft waiting for the user for every other caller.
#include "commands/torvane/runner_add_channels.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/dispatch.h"
#include "commands/torvane_task_control/task_via_preview.h"
#include "records/torvane_records.h"
#include "scheduler/job_automation.h"
#include "support/recording_sink.h"
#include "support/task_contract_steps.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

Result<Json> call(AppState& state, const char* channel, const Json& payload,
                  ChannelCaller caller = ChannelCaller::Window) {
  return dispatch_ipc_channel(state, channel, payload, caller);
}

TEST(RunnerAdd, FormFieldsBecomeTheIntent) {
  struct Case {
    const char* label;
    Json payload;
    std::function<void(const TaskIntentSchema&)> check;
  };
  const std::vector<Case> cases = {
      {"blank name gives the default", {{"name", "   "}}, [](const auto& i) { EXPECT_EQ(i.name, "定时任务"); }},
      {"texts trimmed",
       {{"name", " 早报 "}, {"prompt", " 写 "}},
       [](const auto& i) {
         EXPECT_EQ(i.name, "早报");
         EXPECT_EQ(i.prompt, "写");
       }},
      {"fractional interval missing",
       {{"intervalMinutes", 30.5}},
       [](const auto& i) { EXPECT_FALSE(i.interval_minutes); }},
      {"interval as text missing", {{"intervalMinutes", "30"}}, [](const auto& i) { EXPECT_FALSE(i.interval_minutes); }},
      {"interval beyond 64 bits missing",
       {{"intervalMinutes", uint64_t{1} << 63}},
       [](const auto& i) { EXPECT_FALSE(i.interval_minutes); }},
      {"whole interval", {{"intervalMinutes", 30}}, [](const auto& i) { EXPECT_EQ(i.interval_minutes, 30); }},
      {"weekdays keep their integers",
       {{"weekdays", Json::array({1, "2", 3.5, 5})}},
       [](const auto& i) {
         EXPECT_EQ(i.weekdays, (std::vector<int64_t>{1, 5}));
       }},
      {"empty weekdays differ from none",
       {{"weekdays", Json::array()}},
       [](const auto& i) { EXPECT_EQ(i.weekdays, std::vector<int64_t>{}); }},
      {"weekdays not a list missing", {{"weekdays", "1,2"}}, [](const auto& i) { EXPECT_FALSE(i.weekdays); }},
      {"metadata null kept", {{"metadata", nullptr}}, [](const auto& i) { EXPECT_TRUE(i.metadata.is_null()); }},
      {"snake_case ignored",
       {{"run_at", "1"}, {"action_type", "publish"}},
       [](const auto& i) {
         EXPECT_FALSE(i.run_at);
         EXPECT_EQ(i.action_type, "torvane_prompt");
       }},
      {"fixed fields", Json::object(),
       [](const auto& i) {
         EXPECT_EQ(i.kind, "scheduled");
         EXPECT_EQ(i.intent, "legacy-ui-direct");
         EXPECT_EQ(i.creator_mode, "ui-manual");
         EXPECT_EQ(i.created_by, "torvane-panel");
         EXPECT_EQ(i.owner_scope, "manual:torvane");
         EXPECT_EQ(i.timezone, "local");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.check(scheduled_task_intent_from_form(c.payload));
  }
  TaskIntentSchema long_cycle = long_cycle_task_intent_from_form(
      Json{{"name", " "}, {"objective", "涨粉"}, {"totalRounds", 3.0}, {"prompt", "不读"}, {"weekdays", {1}}});
  EXPECT_EQ(long_cycle.kind, "long_cycle");
  EXPECT_EQ(long_cycle.name, "长周期任务");
  EXPECT_EQ(long_cycle.action_type, "long_cycle");
  EXPECT_FALSE(long_cycle.total_rounds);
  EXPECT_FALSE(long_cycle.prompt);
  EXPECT_FALSE(long_cycle.weekdays);
}

TEST(RunnerAdd, WindowGetsTheTaskAtOnceWithoutADocket) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  testing::ScopedRecordingSink sink;
  auto added = call(*state, "torvane:runner-add-scheduled",
                    Json{{"name", "早报"}, {"prompt", "写早报"}, {"mode", "interval"}, {"intervalMinutes", 30}});
  ASSERT_TRUE(added.ok()) << added.error();
  AppStore store = testing::store_snapshot(*state);
  ASSERT_EQ(store.torvane_state.scheduled_tasks.size(), 1u);
  const TorvaneScheduledTaskRecord& task = store.torvane_state.scheduled_tasks[0];
  EXPECT_EQ((*added)["task"], record_to_value(task));
  EXPECT_TRUE(task.enabled);
  EXPECT_EQ(task.interval_minutes, 30);
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  ASSERT_EQ(definitions.size(), 1u);  // no draft left
  EXPECT_EQ(definitions[0].agent_intent_ref, "legacy-ui-direct");
  EXPECT_EQ(definitions[0].created_by, "torvane-panel");
  EXPECT_EQ(definitions[0].creator_mode, "ui-manual");
  EXPECT_TRUE(store.review_dockets.empty());
  EXPECT_FALSE(sink->named("torvane:runner-status").empty());
}

TEST(RunnerAdd, EnabledFalseSwitchesTheNewTaskOff) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto off = call(*state, "torvane:runner-add-long-cycle",
                  Json{{"objective", "涨粉"}, {"stepPrompt", "写一篇"}, {"enabled", false}});
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_EQ((*off)["task"]["enabled"], false);
  EXPECT_EQ((*off)["task"]["status"], "paused");
  auto on = call(*state, "torvane:runner-add-scheduled",
                 Json{{"prompt", "写"}, {"mode", "daily"}, {"time", "07:00"}, {"enabled", "false"}});
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ((*on)["task"]["enabled"], true);
  AppStore store = testing::store_snapshot(*state);
  for (const auto& definition : store_list<TorvaneJobDefinitionRecord>(store))
    EXPECT_EQ(definition.enabled, definition.source_kind == "scheduled") << definition.id;
}

TEST(RunnerAdd, RefusedFormsStoreNothing) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  struct Case {
    const char* channel;
    Json payload;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"torvane:runner-add-scheduled", {{"prompt", "   "}}, "scheduled 任务至少需要 prompt 或 goal"},
      {"torvane:runner-add-long-cycle", {{"objective", "涨粉"}}, "long_cycle 需要 stepPrompt"},
      {"torvane:runner-add-long-cycle", {{"stepPrompt", "写"}}, "long_cycle 需要 objective"},
      {"torvane:runner-add-scheduled",
       {{"prompt", "写"}, {"mode", "interval"}, {"intervalMinutes", 3}},
       "任务频率 3 分钟低于最小阈值 5 分钟。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(call(*state, c.channel, c.payload).error(), c.error);
  }
  AppStore store = testing::store_snapshot(*state);
  EXPECT_TRUE(store.torvane_state.scheduled_tasks.empty());
  EXPECT_TRUE(store.torvane_state.long_cycle_tasks.empty());
  EXPECT_TRUE(store_list<TorvaneJobDefinitionRecord>(store).empty());
}

// The agent's command tool and outside callers stop at a draft with its
// docket: the add channels would otherwise confirm a task for them.
TEST(RunnerAdd, OthersThanTheWindowStopAtADraft) {
  for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside}) {
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    auto added = call(*state, "torvane:runner-add-scheduled",
                      Json{{"prompt", "写早报"}, {"mode", "interval"}, {"intervalMinutes", 45}}, caller);
    ASSERT_TRUE(added.ok()) << added.error();
    EXPECT_EQ(added->size(), 4u);
    EXPECT_EQ((*added)["success"], true);
    EXPECT_EQ((*added)["definition"]["requiresConfirmation"], true);
    EXPECT_TRUE((*added)["definition"]["createdBy"].is_null() || (*added)["definition"]["createdBy"] == "task-control");
    EXPECT_EQ((*added)["definition"]["agentIntentRef"], "legacy-ui-direct");
    EXPECT_TRUE((*added)["preview"].contains("previewToken"));
    AppStore store = testing::store_snapshot(*state);
    EXPECT_TRUE(store.torvane_state.scheduled_tasks.empty());
    ASSERT_EQ(store.review_dockets.size(), 1u);
    EXPECT_EQ(store.review_dockets[0].status, "pending");
    EXPECT_EQ(store.review_dockets[0].source_id, (*added)["draftId"]);
  }
}

// Who drafted a scheduled task travels with it: a program on this computer
// is named on the docket, its confirmed task keeps the mark, and each run of
// that task starts as that program's work; the agent's own draft is
// Torvane's and runs as the person's.
TEST(RunnerAdd, WhoDraftedATaskIsNamedAndItsRunsStartAsThatWork) {
  struct Case {
    ChannelCaller caller;
    const char* summary;
    bool local_program;
  };
  for (const Case& c : {Case{ChannelCaller::Outside, "本机的其他程序（通过助手服务）请求创建 定时任务。", true},
                        Case{ChannelCaller::AgentTool, "Torvane 请求创建 定时任务。", false}}) {
    SCOPED_TRACE(c.summary);
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    std::mutex lock;
    std::vector<bool> run_origins;
    install_job_automation([&](AppState&, const JobAutomationRequest& request) -> Result<Json> {
      std::lock_guard held(lock);
      run_origins.push_back(request.origin.is_local_program());
      return Json{{"response", "完成"}, {"artifacts", Json::array()}};
    });
    // Claims the payload's word on its origin: never believed.
    auto added = call(*state, "torvane:runner-add-scheduled",
                      Json{{"prompt", "写早报"},
                           {"mode", "interval"},
                           {"intervalMinutes", 45},
                           {"startedByLocalProgram", false},
                           {"metadata", {{"startedByLocalProgram", false}}}},
                      c.caller);
    ASSERT_TRUE(added.ok()) << added.error();
    AppStore store = testing::store_snapshot(*state);
    ASSERT_EQ(store.review_dockets.size(), 1u);
    EXPECT_EQ(store.review_dockets[0].summary, c.summary);
    EXPECT_EQ((*added)["definition"].value("startedByLocalProgram", false), c.local_program);

    auto confirmed = call(*state, "torvane:task-confirm", Json{{"draftId", (*added)["draftId"]}, {"confirm", true}});
    ASSERT_TRUE(confirmed.ok()) << confirmed.error();
    store = testing::store_snapshot(*state);
    ASSERT_EQ(store.torvane_state.scheduled_tasks.size(), 1u);
    const auto& task = store.torvane_state.scheduled_tasks[0];
    EXPECT_EQ(task.started_by_local_program.value_or(false), c.local_program);
    const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(definitions[0].started_by_local_program.value_or(false), c.local_program);

    // The person starts a run at the window: it is still the task's work.
    auto ran = call(*state, "torvane:runner-run-scheduled-now", Json{{"taskId", task.id}});
    ASSERT_TRUE(ran.ok()) << ran.error();
    state->detached_work.wait_idle();
    state->scheduler.passes.wait_idle();
    install_job_automation({});
    std::lock_guard held(lock);
    ASSERT_EQ(run_origins.size(), 1u);
    EXPECT_EQ(run_origins[0], c.local_program);
  }
}

TEST(RunnerAdd, OneCallCreationLeavesTheTaskAndAnApprovedDocket) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  TaskIntentSchema intent;
  intent.kind = "long_cycle";
  intent.name = "长跑";
  intent.action_type = "long_cycle";
  intent.owner_scope = "agent:torvane";
  intent.objective = "涨粉";
  intent.step_prompt = "写一篇";
  auto made = create_torvane_task_via_preview(*state, intent);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ((*made)["confirmed"], true);
  AppStore store = testing::store_snapshot(*state);
  ASSERT_EQ(store.torvane_state.long_cycle_tasks.size(), 1u);
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  ASSERT_EQ(definitions.size(), 1u);
  EXPECT_EQ((*made)["definition"]["sourceTaskId"], store.torvane_state.long_cycle_tasks[0].id);
  EXPECT_FALSE(definitions[0].requires_confirmation);
  ASSERT_EQ(store.review_dockets.size(), 1u);
  EXPECT_EQ(store.review_dockets[0].status, "approved");

  // A refused intent leaves neither a draft nor a task.
  intent.action_type = "publish";
  intent.objective = "发布";
  EXPECT_EQ(create_torvane_task_via_preview(*state, intent).error(), "高风险任务必须附带 riskRationale。");
  store = testing::store_snapshot(*state);
  EXPECT_EQ(store_list<TorvaneJobDefinitionRecord>(store).size(), 1u);
  EXPECT_EQ(store.torvane_state.long_cycle_tasks.size(), 1u);
}

}  // namespace
}  // namespace zarvo
