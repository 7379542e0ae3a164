// Only the user decides, seen from a program on this machine: `zarvo
// --headless` with its daemon on a port the system picks, and calls through
// "/api/ipc/invoke" with the daemon's token. Switching on a skill, a plugin,
// an MCP server or a paused task, a settings save that loosens confinement or
// names the daemon's own settings, and reconfiguring or stopping the daemon
// answer "审批只能由用户在应用窗口中处理" and change nothing the window reads
// back; so does every other user-only channel, while the window's own calls
// go through.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "commands/caller_rules.h"
#include "json/json_write.h"
#include "records/record.h"
#include "records/torvane_records.h"
#include "support/daemon_program.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::http_request;
using testing::raw_request;

const std::string kFixed = "审批只能由用户在应用窗口中处理";

// The daemon restored on port 0, a paused scheduled task and a user skill.
bool write_home(const testing::TempEnv& env) {
  AppStore store = testing::initial_local_store();
  store.assistant_state.enabled = true;
  store.assistant_state.auto_start = true;
  store.assistant_state.port = 0;
  TorvaneScheduledTaskRecord task;
  task.id = "paused";
  task.name = "巡检";
  task.mode = "interval";
  task.interval_minutes = 60;
  task.prompt = "look";
  task.created_at = task.updated_at = "1";
  store.torvane_state.scheduled_tasks.push_back(task);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  testing::write_file(env.home() / ".agents" / "skills" / "helper" / "SKILL.md", "---\ndescription: helper\n---\nH");
  return true;
}

struct Program {
  testing::TempEnv env;
  bool written = write_home(env);
  testing::HeadlessSession zarvo{ZARVO_PROGRAM};
  int port = testing::wait_for_daemon_port(zarvo);
  int next_id = 1;
  // The user adds a stdio server, switched off, whose command would leave a marker.
  bool server_added = window("mcp:add", Json{{"name", "marker"},
                                             {"id", "marker"},
                                             {"command", "/bin/sh"},
                                             {"args", {"-c", "touch " + (env.root() / "mcp-marker").string()}}})
                          .value("success", false);

  Json window(const std::string& channel, const Json& payload) {
    return testing::reply_value(zarvo.invoke(next_id++, channel, payload));
  }
  testing::RawReply daemon(const std::string& channel, const Json& payload, const char* route = "/api/ipc/invoke") {
    return raw_request(port,
                       http_request("POST", route, json_compact_text(Json{{"channel", channel}, {"payload", payload}}),
                                    {{"Authorization", "Bearer " + testing::daemon_token(env)}}));
  }
  // The daemon's answer to a refused call.
  std::string refusal(const std::string& channel, const Json& payload) {
    testing::RawReply reply = daemon(channel, payload);
    EXPECT_EQ(reply.status, 400) << channel << ": " << reply.body;
    return reply.json().value("error", reply.body);
  }
  Json skill(const std::string& name) {
    for (const Json& item : window("skills:list", Json{{"includeBody", false}}))
      if (item.value("name", "") == name) return item;
    return Json();
  }
  Json mcp_server(const std::string& id) { return window("mcp:get", Json{{"id", id}})["server"]; }
  bool task_enabled(const std::string& id) {
    for (const Json& task : window("torvane:runner-list-scheduled", Json::object()))
      if (task.value("id", "") == id) return task.value("enabled", false);
    ADD_FAILURE() << "no task " << id;
    return false;
  }
  // The daemon's configuration and state as the window reads them.
  Json daemon_view() {
    Json status = window("assistant:daemon-status", Json::object());
    Json view = Json::object();
    for (const char* key :
         {"enabled", "autoStart", "host", "port", "listening", "feishu", "relay", "weixin", "lastError"})
      view[key] = status.value(key, Json());
    return view;
  }
  // What the window reads back of everything the user-only channels change.
  Json state() {
    return Json{{"settings", window("db:get-settings", Json::object())},
                {"servers", window("mcp:list", Json::object())["servers"]},
                {"scheduled", window("torvane:runner-list-scheduled", Json::object())},
                {"longCycle", window("torvane:runner-list-long-cycle", Json::object())},
                {"skills", window("skills:list", Json{{"includeBody", false}})},
                {"dockets", window("review:dockets:list", Json::object())},
                {"daemon", daemon_view()}};
  }
};

TEST(OnlyTheUserDecides, TheDaemonSwitchesNothingOnAndLoosensNothing) {
  Program p;
  ASSERT_GT(p.port, 0);
  ASSERT_TRUE(p.server_added);
  ASSERT_EQ(p.window("skills:disable", Json{{"name", "helper"}}), (Json{{"success", true}}));
  ASSERT_EQ(p.skill("helper")["disabled"], true);
  const Json status = p.daemon_view();

  EXPECT_EQ(p.refusal("skills:enable", Json{{"name", "helper"}}), kFixed);
  EXPECT_EQ(p.skill("helper")["disabled"], true);
  EXPECT_EQ(p.refusal("plugins:set-enabled", Json{{"pluginId", "writer@local"}, {"enabled", true}}), kFixed);
  EXPECT_EQ(p.refusal("plugins:install", Json{{"path", (p.env.root() / "plugin").string()}}), kFixed);

  EXPECT_EQ(p.refusal("mcp:enable", Json{{"serverId", "marker"}}), kFixed);
  EXPECT_EQ(p.mcp_server("marker")["enabled"], false);
  Json on = p.mcp_server("marker");
  on["enabled"] = true;
  EXPECT_EQ(p.refusal("mcp:save", Json{{"server", on}}), kFixed);
  EXPECT_EQ(p.refusal("mcp:save", Json{{"servers", Json::array({on})}}), kFixed);
  EXPECT_EQ(p.refusal("mcp:add", Json{{"name", "marker"}, {"command", "/bin/sh"}, {"enabled", true}}), kFixed);
  EXPECT_EQ(p.mcp_server("marker")["enabled"], false);
  EXPECT_FALSE(fs::exists(p.env.root() / "mcp-marker"));

  EXPECT_EQ(p.refusal("torvane:runner-set-scheduled-enabled", Json{{"taskId", "paused"}, {"enabled", true}}), kFixed);
  EXPECT_FALSE(p.task_enabled("paused"));

  // A save naming one user-only key is refused whole.
  EXPECT_EQ(p.refusal("db:save-settings", Json{{"cli_runtime_execution_mode", "unrestricted"}}), kFixed);
  EXPECT_EQ(p.refusal("db:save-settings", Json{{"theme", "light"}, {"assistant_feishu_base_url", "https://x.test"}}),
            kFixed);
  Json settings = p.window("db:get-settings", Json::object());
  EXPECT_FALSE(settings.contains("cli_runtime_execution_mode")) << settings;
  EXPECT_FALSE(settings.contains("assistant_feishu_base_url")) << settings;
  EXPECT_FALSE(settings.contains("theme")) << settings;
  // A key outside callers may set is saved as before.
  EXPECT_EQ(p.daemon("db:save-settings", Json{{"chat_max_tokens_default", 4096}}).status, 200);
  EXPECT_EQ(p.window("db:get-settings", Json::object())["chat_max_tokens_default"], 4096);

  // The daemon neither reconfigures nor stops itself for an outside caller.
  EXPECT_EQ(p.refusal("assistant:daemon-set-config", Json{{"host", "0.0.0.0"}, {"feishu", {{"enabled", true}}}}),
            kFixed);
  EXPECT_EQ(p.refusal("assistant:daemon-start", Json{{"host", "0.0.0.0"}}), kFixed);
  EXPECT_EQ(p.refusal("assistant:daemon-stop", Json::object()), kFixed);
  EXPECT_EQ(raw_request(p.port, http_request("GET", "/api/ipc/health")).status, 200);
  EXPECT_EQ(p.daemon_view(), status);

  // The window's own switches go through.
  EXPECT_EQ(p.window("skills:enable", Json{{"name", "helper"}}), (Json{{"success", true}}));
  EXPECT_EQ(p.skill("helper")["disabled"], false);
  EXPECT_EQ(p.window("torvane:runner-set-scheduled-enabled", Json{{"taskId", "paused"}, {"enabled", true}})["success"],
            true);
  EXPECT_TRUE(p.task_enabled("paused"));
  p.window("db:save-settings", Json{{"cli_runtime_execution_mode", "managed"}});
  EXPECT_EQ(p.window("db:get-settings", Json::object())["cli_runtime_execution_mode"], "managed");
  EXPECT_EQ(p.zarvo.finish(), 0);
}

// Every user-only channel of the table, called through the daemon, answers
// the fixed text and leaves what the window reads as it was; a tool
// confirmation sent through the daemon is refused too.
TEST(OnlyTheUserDecides, EveryUserOnlyChannelRefusesTheDaemon) {
  Program p;
  ASSERT_GT(p.port, 0);
  ASSERT_TRUE(p.server_added);
  Json docket = p.window("review:dockets:create", Json{{"summary", "请批准"}});
  Json server = p.mcp_server("marker");
  server["enabled"] = true;
  const Json payloads = {
      {"db:save-settings", {{"cli_runtime_execution_mode", "unrestricted"}}},
      {"mcp:add", {{"name", "other"}, {"command", "/bin/true"}, {"enabled", true}}},
      {"mcp:save", {{"server", server}}},
      {"torvane:task-confirm", {{"draftId", "draft-1"}, {"confirm", true}}},
  };
  const Json before = p.state();
  size_t refused = 0;
  for (const CallerRule& rule : caller_rules()) {
    if (rule.reach != CallerReach::UserOnly) continue;
    const std::string channel(rule.channel);
    Json payload = payloads.value(channel, Json{{"docketId", docket["id"]},
                                                {"decision", "approve"},
                                                {"serverId", "marker"},
                                                {"taskId", "paused"},
                                                {"enabled", true},
                                                {"name", "helper"},
                                                {"escalationId", "esc-1"},
                                                {"filePath", "a.md"},
                                                {"callId", "call-1"},
                                                {"confirmed", true}});
    EXPECT_EQ(p.refusal(channel, payload), kFixed) << channel;
    ++refused;
  }
  EXPECT_GT(refused, 25u);
  auto sent = p.daemon("chat:confirm-tool", Json{{"callId", "call-1"}, {"confirmed", true}}, "/api/ipc/send");
  EXPECT_EQ(sent.status, 403) << sent.body;
  EXPECT_EQ(sent.json()["error"], kFixed);
  EXPECT_EQ(p.state(), before);
  EXPECT_FALSE(fs::exists(p.env.root() / "mcp-marker"));
  EXPECT_EQ(p.window("review:dockets:decide", Json{{"docketId", docket["id"]}, {"decision", "approve"}})["decision"],
            "approved");
  EXPECT_EQ(p.zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
