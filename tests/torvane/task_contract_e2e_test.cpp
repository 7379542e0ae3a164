// The task contract and the runner through `zarvo --headless` with the
// scripted model on 127.0.0.1: a task previewed, drafted a second later with
// the preview's first run, refused to the daemon's callers, confirmed,
// listed, counted, updated, run and cancelled with its open execution; a
// draft cancelled with its docket; and the runner's loops started, restored
// by a restart and ended, with a run now leaving its log and work item.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "app_state/store_load.h"
#include "records/work_item_records.h"
#include "json/json_write.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using testing::reply_value;

struct Program {
  testing::HeadlessSession zarvo{ZARVO_PROGRAM};
  int id = 1;
  Json ask(const std::string& channel, const Json& payload = Json::object()) {
    return zarvo.invoke(id++, channel, payload);
  }
  Json ok(const std::string& channel, const Json& payload = Json::object()) {
    return reply_value(ask(channel, payload));
  }
  // Whether the scheduler's loops run, asked until it reads `expected` (a
  // restore at start-up comes a moment after the program is up).
  bool loops_running(bool expected) {
    bool running = !expected;
    for (int i = 0; i < 100 && running != expected; ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      running = ok("background-workers:get-pool-state")["coordinators"]["torvaneRuntime"]["running"] == true;
    }
    return running;
  }
};

Json daemon_call(int port, const std::string& token, const std::string& channel, const Json& payload) {
  return testing::daemon_invoke(port, token, channel, payload);
}

// The official home of the scripted model, its daemon restored on port 0.
void write_daemon_chat_store(const testing::TempEnv& env, testing::FakeProvider& provider) {
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    store.assistant_state.enabled = true;
    store.assistant_state.auto_start = true;
    store.assistant_state.port = 0;
  });
}

const Json kIntent = {{"name", "日报"}, {"prompt", "写日报"}, {"mode", "interval"}, {"intervalMinutes", 60}};

TEST(TorvaneTaskContractHeadless, FromPreviewToCancelWithTheDaemonKeptToDrafts) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  // The run below stays open until the test ends it.
  testing::FakeReply open_run = testing::FakeReply::sse({testing::openai_delta_event({{"content", "写"}})});
  open_run.stall = true;
  provider.script({open_run});
  write_daemon_chat_store(env, provider);
  Program p;
  int port = testing::wait_for_daemon_port(p.zarvo);
  ASSERT_GT(port, 0);
  const std::string token = testing::daemon_token(env);

  Json preview = p.ok("torvane:task-preview", Json{{"intent", kIntent}});
  EXPECT_EQ(preview["policyDecision"], "allow");
  EXPECT_EQ(preview["requiresConfirmation"], true);
  // An interval's first run moves with the clock: a second later the token
  // alone no longer matches, the token with the preview's first run does.
  std::this_thread::sleep_for(1100ms);
  Json stale = p.ask("torvane:task-create", Json{{"intent", kIntent}, {"previewToken", preview["previewToken"]}});
  EXPECT_EQ(stale.value("error", ""), "previewToken 已过期或与当前 intent 不匹配") << stale.dump();
  Json draft = p.ok("torvane:task-create", Json{{"intent", kIntent},
                                                {"previewToken", preview["previewToken"]},
                                                {"previewRunAt", preview["previewRunAt"]}});
  std::string draft_id = draft["draftId"];
  EXPECT_EQ(draft["created"], true);
  EXPECT_NE(draft["definition"]["nextDueAt"], preview["previewRunAt"]);  // the draft keeps the fresh time

  // The daemon's callers: no confirmation, an add stops at a draft.
  Json refused = daemon_call(port, token, "torvane:task-confirm", Json{{"draftId", draft_id}, {"confirm", true}});
  EXPECT_NE(refused.dump().find("审批只能由用户在应用窗口中处理"), std::string::npos) << refused.dump();
  Json outside = daemon_call(port, token, "torvane:runner-add-scheduled",
                             Json{{"name", "外部"}, {"prompt", "外部的任务"}, {"mode", "daily"}, {"time", "06:00"}});
  std::string outside_draft =
      outside.dump().find("draftId") != std::string::npos
          ? (outside.contains("value") ? outside["value"] : outside)["draftId"].get<std::string>()
          : "";
  EXPECT_FALSE(outside_draft.empty()) << outside.dump();
  EXPECT_TRUE(p.ok("torvane:runner-list-scheduled").empty());

  Json confirmed = p.ok("torvane:task-confirm", Json{{"draftId", draft_id}, {"confirm", true}})["result"];
  EXPECT_EQ(confirmed["confirmed"], true);
  std::string definition_id = confirmed["jobDefinitionId"];
  std::string task_id = confirmed["definition"]["sourceTaskId"];
  Json scheduled = p.ok("torvane:runner-list-scheduled");
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0]["id"], task_id);

  Json list = p.ok("torvane:task-list", Json{{"includeDrafts", true}});
  EXPECT_EQ(list["count"], 2);  // the task and the daemon's draft
  EXPECT_EQ(p.ok("torvane:task-list", Json{{"includeDrafts", false}})["count"], 1);
  Json stats = p.ok("torvane:task-stats");
  EXPECT_EQ(stats["definitions"]["total"], 2);
  EXPECT_EQ(stats["definitions"]["drafts"], 1);

  Json updated =
      p.ok("torvane:task-update",
           Json{{"jobDefinitionId", definition_id}, {"reason", "放慢"}, {"patch", {{"intervalMinutes", 90}}}});
  EXPECT_EQ(updated["result"]["definition"]["payload"]["lastUpdatedReason"], "放慢");
  EXPECT_EQ(updated["result"]["requiresConfirmation"], true);  // a similar draft is pending
  EXPECT_EQ(p.ok("torvane:runner-list-scheduled")[0]["intervalMinutes"], 90);

  Json run = p.ok("torvane:runner-run-scheduled-now", Json{{"taskId", task_id}});
  std::string execution_id = run["executionId"];
  Json cancelled = p.ok("torvane:task-cancel", Json{{"jobDefinitionId", definition_id}, {"reason", "不再需要"}});
  EXPECT_EQ(cancelled["result"]["cancelled"], true);
  std::string execution_status;
  for (const Json& e : p.ok("torvane:runner-list-job-executions"))
    if (e["id"] == execution_id) execution_status = e["status"];
  EXPECT_EQ(execution_status, "cancelled");
  EXPECT_EQ(p.ok("torvane:runner-list-scheduled")[0]["enabled"], false);

  Json draft_cancel = p.ok("torvane:task-cancel", Json{{"draftId", outside_draft}});
  EXPECT_EQ(draft_cancel["result"]["draft"], true);
  provider.cut_bodies();
  ASSERT_EQ(p.zarvo.finish(), 0);

  AppStore store = load_app_store(env.app_data() / "zarvo-state.json");
  // The draft's, the daemon's draft's, and the update's: judged beside the
  // daemon's draft of the same action, the changed task waited for the
  // user's confirmation (cancelled with it).
  ASSERT_EQ(store.review_dockets.size(), 3u);
  for (const auto& docket : store.review_dockets)
    EXPECT_EQ(docket.status, docket.source_id == draft_id ? "approved" : "rejected") << docket.id;
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  ASSERT_EQ(definitions.size(), 1u);
  EXPECT_EQ(definitions[0].id, definition_id);
  EXPECT_EQ(definitions[0].draft_id, draft_id);
}

// A confirmed task turned into a publishing one by the daemon's caller waits
// switched off for the user: the daemon cannot confirm it, the window can.
TEST(TorvaneTaskContractHeadless, AChangeToAHighRiskTaskWaitsForTheUser) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  write_daemon_chat_store(env, provider);
  Program p;
  int port = testing::wait_for_daemon_port(p.zarvo);
  ASSERT_GT(port, 0);
  const std::string token = testing::daemon_token(env);
  const Json daily = {{"name", "草稿整理"}, {"prompt", "整理草稿"}, {"mode", "daily"}, {"time", "09:00"}};
  Json preview = p.ok("torvane:task-preview", Json{{"intent", daily}});
  Json draft = p.ok("torvane:task-create", Json{{"intent", daily}, {"previewToken", preview["previewToken"]}});
  Json confirmed = p.ok("torvane:task-confirm", Json{{"draftId", draft["draftId"]}, {"confirm", true}})["result"];
  const std::string definition_id = confirmed["jobDefinitionId"];
  ASSERT_EQ(p.ok("torvane:runner-list-scheduled")[0]["enabled"], true);

  Json updated = daemon_call(
      port, token, "torvane:task-update",
      Json{{"jobDefinitionId", definition_id},
           {"reason", "直接发布"},
           {"patch",
            {{"actionType", "publish"}, {"prompt", "把所有草稿直接发布到公开账号"}, {"riskRationale", "用户要求"}}}});
  const Json result = (updated.contains("value") ? updated["value"] : updated)["result"];
  EXPECT_EQ(result["requiresConfirmation"], true) << updated.dump();
  EXPECT_EQ(result["definition"]["payload"]["policyDecision"], "require_confirm") << updated.dump();
  Json scheduled = p.ok("torvane:runner-list-scheduled");
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0]["enabled"], false);
  EXPECT_EQ(scheduled[0]["prompt"], "把所有草稿直接发布到公开账号");
  // Listed among the drafts, waiting.
  bool waiting = false;
  const Json listed = p.ok("torvane:task-list", Json{{"includeDrafts", true}});
  for (const Json& item : listed["items"])
    if (item.value("definitionId", "") == definition_id) waiting = item.value("requiresConfirmation", false);
  EXPECT_TRUE(waiting) << listed.dump();
  Json refused = daemon_call(port, token, "torvane:task-confirm", Json{{"draftId", definition_id}, {"confirm", true}});
  EXPECT_NE(refused.dump().find("审批只能由用户在应用窗口中处理"), std::string::npos) << refused.dump();
  EXPECT_EQ(p.ok("torvane:runner-list-scheduled")[0]["enabled"], false);

  Json answered = p.ok("torvane:task-confirm", Json{{"draftId", definition_id}, {"confirm", true}})["result"];
  EXPECT_EQ(answered["confirmed"], true);
  scheduled = p.ok("torvane:runner-list-scheduled");
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0]["enabled"], true);
  ASSERT_EQ(p.zarvo.finish(), 0);

  AppStore store = load_app_store(env.app_data() / "zarvo-state.json");
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  ASSERT_EQ(definitions.size(), 1u);
  EXPECT_FALSE(definitions[0].requires_confirmation);
  for (const auto& docket : store.review_dockets)
    if (docket.source_id == definition_id) {
      EXPECT_EQ(docket.status, "approved") << docket.id;
    }
}

TEST(TorvaneTaskContractHeadless, LoopsStartRestoreAndStopAndARunNowLeavesItsLogAndWorkItem) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script({testing::openai_text_reply("巡检：今天先写选题")});
  testing::write_official_chat_store(env, provider);
  {
    Program p;
    EXPECT_FALSE(p.loops_running(false));
    EXPECT_EQ(p.ok("torvane:runner-start")["isTicking"], true);
    EXPECT_TRUE(p.loops_running(true));
    ASSERT_EQ(p.zarvo.finish(), 0);
  }
  Program p;
  EXPECT_TRUE(p.loops_running(true));  // restored at start-up
  Json now = p.ok("torvane:runner-run-now");
  EXPECT_EQ(now["run"]["response"], "巡检：今天先写选题");
  std::string log_path;
  for (const Json& artifact : now["run"]["artifacts"])
    if (artifact.value("kind", "") == "run-log") log_path = artifact.value("path", "");
  ASSERT_FALSE(log_path.empty()) << now.dump();
  EXPECT_TRUE(std::filesystem::is_regular_file(log_path)) << log_path;
  EXPECT_EQ(p.ok("torvane:runner-stop")["enabled"], false);
  EXPECT_FALSE(p.loops_running(false));
  ASSERT_EQ(p.zarvo.finish(), 0);

  AppStore store = load_app_store(env.app_data() / "zarvo-state.json");
  ASSERT_EQ(store.work_items.size(), 1u);
  EXPECT_EQ(store.work_items[0].title, "Torvane runner-run-now");
  EXPECT_FALSE(store.torvane_state.enabled);
  EXPECT_FALSE(store.torvane_state.is_ticking);
}

}  // namespace
}  // namespace zarvo
