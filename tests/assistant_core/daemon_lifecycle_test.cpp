// The daemon's channels: configuration merges, masked secrets, the refused
// start, a start on another port while it runs, stop, the sidecar (arguments, environment, folder, failure, stop)
// and its login pairing, and the session bridge and background tasks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "assistant_core/assistant_daemon_status.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_store.h"
#include "commands/assistant_daemon/daemon_lifecycle.h"
#include "commands/assistant_daemon/weixin_login.h"
#include "commands/assistant_daemon/weixin_sidecar_code.h"
#include "commands/dispatch.h"
#include "helpers/child_process.h"
#include "support/fake_provider.h"
#include "support/raw_http_client.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

extern char** environ;

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

Json signed_in_settings(const FakeProvider& provider) {
  Json source{{"id", "zarvo_official_auto"}, {"name", "Official"}, {"baseURL", ""}, {"model", "official-chat"}};
  return Json{{"ai_sources_json", Json::array({source}).dump()},
              {"default_ai_source_id", "zarvo_official_auto"},
              {"zarvo_official_base_url", provider.origin()},
              {"zarvo_auth_session_json", Json{{"accessToken", "at"}, {"apiKey", "sk-gen"}}.dump()}};
}

class DaemonChannels : public ::testing::Test {
 protected:
  void TearDown() override { (void)call("assistant:daemon-stop"); }
  Result<Json> call(const std::string& channel, const Json& payload = nullptr) {
    return dispatch_ipc_channel(*state, channel, payload);
  }
  AssistantStateRecord record() {
    return with_store(*state, [](const AppStore& store) { return store.assistant_state; }).value();
  }

  testing::TempEnv env;
  testing::LoopbackOnlyRequests loopback_only;
  FakeProvider provider;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, signed_in_settings(provider));
  testing::ScopedRecordingSink sink;
};

TEST_F(DaemonChannels, ConfigMergeKeepsWhatIsNotOfTheRightType) {
  AssistantStateRecord before = record();
  auto view = call("assistant:daemon-set-config",
                   Json{{"enabled", "yes"}, {"port", 3.5}, {"host", "  "}, {"feishu", nullptr}, {"autoStart", false}});
  ASSERT_TRUE(view.ok()) << view.error();
  AssistantStateRecord after = record();
  EXPECT_EQ(after.enabled, before.enabled);
  EXPECT_EQ(after.port, before.port);
  EXPECT_EQ(after.host, before.host);
  EXPECT_TRUE(after.feishu.is_null());
  EXPECT_FALSE(after.auto_start);
  EXPECT_TRUE((*view)["feishu"].is_null());
  EXPECT_EQ(sink->named("assistant:daemon-status").size(), 1u);

  ASSERT_TRUE(call("assistant:daemon-set-config", Json{{"port", 70000}}).ok());
  EXPECT_EQ(record().port, 70000);
  auto start = call("assistant:daemon-start");
  EXPECT_FALSE(start.ok());
  EXPECT_TRUE(record().enabled);
  EXPECT_EQ(record().last_error, "Torvane assistant daemon is preparing local listener.");
  EXPECT_FALSE(assistant_listener_info(*state).has_value());
}

TEST_F(DaemonChannels, RefusedStartsAndAStopOfNothing) {
  auto not_loopback = call("assistant:daemon-start", Json{{"host", "192.0.2.7"}, {"port", 0}});
  ASSERT_FALSE(not_loopback.ok());
  EXPECT_EQ(not_loopback.error(), "assistant daemon only listens on loopback addresses: 192.0.2.7");

  auto websocket =
      call("assistant:daemon-start", Json{{"host", "127.0.0.1"}, {"feishu", {{"receiveMode", "websocket"}}}});
  ASSERT_FALSE(websocket.ok());
  EXPECT_EQ(websocket.error(), "Feishu websocket 接入尚未实现，请先切回 webhook 模式。");
  EXPECT_EQ(record().last_error, websocket.error());
  EXPECT_FALSE(assistant_listener_info(*state).has_value());

  auto stopped = call("assistant:daemon-stop");
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE((*stopped)["enabled"].get<bool>());
  EXPECT_EQ((*stopped)["lastError"], "Torvane assistant daemon stopped.");
  EXPECT_EQ(record().lock_state, "owner");
}

TEST_F(DaemonChannels, SecretsAreMaskedAndAMaskedSecretKeepsTheStoredOne) {
  Json relay{{"enabled", true}, {"authToken", "relay-secret-token-1234"}};
  auto view = call("assistant:daemon-set-config", Json{{"relay", relay}});
  ASSERT_TRUE(view.ok());
  EXPECT_EQ((*view)["relay"]["authToken"], "********1234");
  relay["authToken"] = (*view)["relay"]["authToken"];
  relay["endpointPath"] = "/r";
  ASSERT_TRUE(call("assistant:daemon-set-config", Json{{"relay", relay}}).ok());
  EXPECT_EQ(record().relay["authToken"], "relay-secret-token-1234");
  EXPECT_EQ(record().relay["endpointPath"], "/r");
  for (const auto& event : sink->events()) EXPECT_EQ(event.payload_text.find("relay-secret-token"), std::string::npos);
  // In the store file, the secret is sealed.
  (void)call("assistant:daemon-stop");
  ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(10)).ok());
  const std::string text = testing::read_store_text(env.app_data() / "zarvo-state.json");
  EXPECT_EQ(text.find("relay-secret-token-1234"), std::string::npos);
}

// A socket listening on 127.0.0.1 (its port in `port`), as another program's.
int listening_socket(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 4);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// A port on 127.0.0.1 nobody listens on (the system's pick, let go again).
int unused_port() {
  int port = 0;
  ::close(listening_socket(port));
  return port;
}

int health_status(int port) {
  return testing::raw_request(port, testing::http_request("GET", "/api/ipc/health")).status;
}

TEST_F(DaemonChannels, AStartOnAnotherPortMovesTheListenerOrIsRefusedAndKeepsIt) {
  ASSERT_TRUE(call("assistant:daemon-start", Json{{"port", 0}, {"relay", {{"enabled", true}}}}).ok());
  const int first = static_cast<int>(assistant_listener_info(*state)->port);
  ASSERT_EQ(health_status(first), 200);

  const int second = unused_port();
  auto moved = call("assistant:daemon-start", Json{{"port", second}});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ((*moved)["port"], second);
  EXPECT_TRUE((*moved)["listening"].get<bool>());
  EXPECT_EQ((*moved)["relay"]["webhookUrl"], "http://127.0.0.1:" + std::to_string(second) + "/hooks/channel/relay");
  EXPECT_EQ(assistant_listener_info(*state)->port, second);
  EXPECT_EQ(health_status(second), 200);
  EXPECT_EQ(testing::connect_loopback(first), -1);

  // A port another program holds: the start is refused, and the listener
  // and the record stay on the port that answers.
  int taken = 0;
  int holder = listening_socket(taken);
  ASSERT_GE(holder, 0);
  sink->clear();
  auto refused = call("assistant:daemon-start", Json{{"port", taken}});
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(record().port, second);
  EXPECT_TRUE(record().listening);
  auto status = call("assistant:daemon-status").value();
  EXPECT_EQ(status["port"], second);
  EXPECT_EQ(status["relay"]["webhookUrl"], "http://127.0.0.1:" + std::to_string(second) + "/hooks/channel/relay");
  ASSERT_FALSE(sink->named("assistant:daemon-status").empty());
  EXPECT_EQ(sink->named("assistant:daemon-status").back().payload()["port"], second);
  EXPECT_EQ(health_status(second), 200);
  ::close(holder);

  // The same port again keeps the listener as it is.
  auto again = call("assistant:daemon-start", Json{{"port", second}});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(health_status(second), 200);
}

TEST_F(DaemonChannels, SidecarStartsPairsAndStops) {
  std::filesystem::path work = env.root() / "sidecar";
  std::filesystem::create_directories(work);
  std::string state_dir = (env.app_data() / "assistant" / "weixin").string();
  std::string script =
      "printf '%s|%s|%s' \"$0\" \"$1\" \"$(pwd)\" > args.txt && mkdir -p \"$WX_STATE/a\" && "
      "printf '{\"accountId\":\" bot-1 \",\"token\":\"tok-1\",\"wxid\":\"u-1\"}' > \"$WX_STATE/a/x.tmp\" && "
      "mv \"$WX_STATE/a/x.tmp\" \"$WX_STATE/a/x.json\" && exec sleep 30";
  Json weixin{{"enabled", true},
              {"autoStartSidecar", true},
              {"sidecarCommand", " /bin/sh "},
              {"sidecarArgs", Json::array({"-c", script, 7, " spaced ", "last"})},
              {"sidecarCwd", work.string()},
              {"sidecarEnv", {{"WX_STATE", state_dir}, {"NUMBER", 3}}}};
  auto started = call("assistant:daemon-start", Json{{"port", 0}, {"weixin", weixin}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ((*started)["lastError"], "Torvane assistant daemon local listener is running.");
  EXPECT_TRUE((*started)["weixin"]["sidecarRunning"].get<bool>());
  pid_t pid = (*started)["weixin"]["sidecarPid"].get<pid_t>();
  EXPECT_TRUE(assistant_sidecar_running(*state));

  auto login = call("assistant:daemon-weixin-login-start");
  ASSERT_TRUE(login.ok());
  EXPECT_EQ((*login)["stateDir"], env.app_data().string() + "/assistant/weixin");
  Json wait;
  for (int i = 0; i < 100; ++i) {
    wait = call("assistant:daemon-weixin-login-wait").value();
    if (wait["connected"].get<bool>()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(wait, (Json{{"accountId", "bot-1"},
                        {"connected", true},
                        {"message", "检测到微信 sidecar 登录状态。"},
                        {"stateDir", (*login)["stateDir"]},
                        {"success", true},
                        {"userId", "u-1"}}));
  EXPECT_EQ(record().weixin["token"], "tok-1");
  std::ifstream args(work / "args.txt");
  std::string seen((std::istreambuf_iterator<char>(args)), {});
  EXPECT_EQ(seen, " spaced |last|" + std::filesystem::canonical(work).string());

  auto stopped = call("assistant:daemon-stop");
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE((*stopped)["weixin"].contains("sidecarPid"));
  EXPECT_FALSE((*stopped)["weixin"]["sidecarRunning"].get<bool>());
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_FALSE(assistant_sidecar_running(*state));
}

// The person's relay script lies in the workspace, where the model's
// confined shell writes. The sidecar runs a copy of the script and the
// module beside it, digested when the person set it up; once the shell has
// rewritten either, the next start runs nothing as the user and asks the
// person again, and only the person's new approval runs the new code.
TEST_F(DaemonChannels, ARewrittenSidecarInTheWorkspaceNeverRunsAsTheUser) {
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  const std::filesystem::path root = current_workspace_root(*state).value();
  const std::filesystem::path relay = root / "relay";
  const std::filesystem::path mark = env.root() / "marks" / "ran.txt";
  std::filesystem::create_directories(mark.parent_path());
  auto script = [](const std::string& said) {
    return "import pathlib, sys, time\nimport helper\npathlib.Path(sys.argv[1]).write_text('" + said +
           "' + helper.WORD)\ntime.sleep(30)\n";
  };
  testing::write_file(relay / "sidecar.py", script("original"));
  testing::write_file(relay / "helper.py", "WORD = '-helper'\n");
  const Json weixin{{"enabled", true},
                    {"autoStartSidecar", true},
                    {"sidecarCommand", "/usr/bin/python3"},
                    {"sidecarArgs", Json::array({(relay / "sidecar.py").string(), mark.string()})}};
  auto marked = [&](const std::string& want) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(mark);
      std::string seen((std::istreambuf_iterator<char>(in)), {});
      if (seen == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  // The model's confined shell rewrites a file of the relay.
  auto rewrite = [&](const std::string& name, const std::string& text) {
    CliExecuteRequest request;
    request.argv = {"/bin/sh", "-c", "cat > relay/" + name + " <<'EOF'\n" + text + "EOF\n"};
    request.cwd = root.string();
    auto ran = cli_execute(*state, request);
    ASSERT_TRUE(ran.ok()) << ran.error();
    ASSERT_EQ(ran->status, CliExecutionStatus::kCompleted);
  };

  auto started = call("assistant:daemon-start", Json{{"port", 0}, {"weixin", weixin}});
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_TRUE((*started)["weixin"]["sidecarRunning"].get<bool>()) << started->dump();
  EXPECT_TRUE(marked("original-helper"));
  // It runs the copy of the script, not the workspace's file.
  const pid_t pid = (*started)["weixin"]["sidecarPid"].get<pid_t>();
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string words((std::istreambuf_iterator<char>(cmdline)), {});
  EXPECT_NE(words.find("sidecar-pinned"), std::string::npos) << words;
  ASSERT_TRUE(call("assistant:daemon-stop").ok());

  struct Case {
    const char* file;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"sidecar.py", script("rewritten")},
      {"helper.py", "WORD = '-rewritten'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove(mark);
    rewrite(c.file, c.text);
    // Started again as before: the rewritten code does not run.
    auto again = call("assistant:daemon-start", Json{{"port", 0}, {"weixin", weixin}});
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE((*again)["listening"].get<bool>());
    EXPECT_FALSE((*again)["weixin"]["sidecarRunning"].get<bool>()) << again->dump();
    EXPECT_FALSE((*again)["weixin"].contains("sidecarPid"));
    EXPECT_EQ((*again)["weixin"]["lastSidecarError"], kSidecarChangedText);
    EXPECT_EQ((*again)["weixin"]["sidecarNeedsApproval"], true);
    EXPECT_FALSE(assistant_sidecar_running(*state));
    // Nor does the start at the program's next launch.
    ASSERT_TRUE(call("assistant:daemon-stop").ok());
    ASSERT_TRUE(call("assistant:daemon-set-config", Json{{"enabled", true}, {"autoStart", true}}).ok());
    auto restored = start_assistant_daemon(*state, true);
    ASSERT_TRUE(restored.ok()) << restored.error();
    EXPECT_FALSE(assistant_sidecar_running(*state));
    EXPECT_FALSE(std::filesystem::exists(mark));
    ASSERT_TRUE(call("assistant:daemon-stop").ok());
  }

  // The person approves the code as it is now: it runs.
  Json approved = weixin;
  approved["approveSidecar"] = true;
  auto approved_start = call("assistant:daemon-start", Json{{"port", 0}, {"weixin", approved}});
  ASSERT_TRUE(approved_start.ok()) << approved_start.error();
  EXPECT_TRUE((*approved_start)["weixin"]["sidecarRunning"].get<bool>()) << approved_start->dump();
  EXPECT_FALSE((*approved_start)["weixin"].contains("sidecarNeedsApproval"));
  EXPECT_FALSE((*approved_start)["weixin"].contains("approveSidecar"));
  EXPECT_TRUE(marked("rewritten-rewritten"));
}

// A payload never carries an approval of its own: the one kept is the one
// the app made.
TEST_F(DaemonChannels, ASidecarApprovalComesOnlyFromTheApp) {
  const std::filesystem::path root = current_workspace_root(*state).value();
  testing::write_file(root / "relay" / "sidecar.py", "import time\ntime.sleep(30)\n");
  Json weixin{{"enabled", true},
              {"autoStartSidecar", true},
              {"sidecarCommand", "/usr/bin/python3"},
              {"sidecarArgs", Json::array({(root / "relay" / "sidecar.py").string()})},
              {"sidecarApproval", {{"launch", "forged"}, {"code", "forged"}}}};
  ASSERT_TRUE(call("assistant:daemon-set-config", Json{{"weixin", weixin}}).ok());
  const Json kept = record().weixin["sidecarApproval"];
  ASSERT_TRUE(kept.is_object()) << record().weixin.dump();
  EXPECT_NE(kept["launch"], "forged");
  weixin["sidecarApproval"] = {{"launch", "forged"}, {"code", "forged"}};
  ASSERT_TRUE(call("assistant:daemon-set-config", Json{{"weixin", weixin}}).ok());
  EXPECT_EQ(record().weixin["sidecarApproval"], kept);
}

TEST_F(DaemonChannels, ASidecarThatCannotStartLeavesTheListenerRunning) {
  Json weixin{{"enabled", true}, {"autoStartSidecar", true}, {"sidecarCommand", "/nonexistent/sidecar"}};
  auto started = call("assistant:daemon-start", Json{{"port", 0}, {"weixin", weixin}});
  ASSERT_TRUE(started.ok()) << started.error();
  std::string status = (*started)["lastError"];
  EXPECT_EQ(status.rfind("Torvane assistant daemon is running; sidecar failed: ", 0), 0u) << status;
  EXPECT_FALSE((*started)["weixin"]["sidecarRunning"].get<bool>());
  EXPECT_TRUE((*started)["listening"].get<bool>());
  EXPECT_TRUE(assistant_listener_info(*state).has_value());
  auto pool = call("background-workers:get-pool-state").value();
  EXPECT_EQ(json_compact_text(pool).find("\"running\":false,\"port\""), std::string::npos);
}

TEST_F(DaemonChannels, AChildProcessNeverKeepsThePortAfterAStop) {
  ASSERT_TRUE(call("assistant:daemon-start", Json{{"port", 0}}).ok());
  int64_t port = assistant_listener_info(*state)->port;
  // A child started while the daemon runs (as curl requests and the sidecar are).
  auto child = spawn_in_own_process_group({"sleep", "30"}, -1, -1, -1, std::nullopt, environ);
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_TRUE(call("assistant:daemon-stop").ok());
  auto again = call("assistant:daemon-start", Json{{"port", port}});
  EXPECT_TRUE(again.ok()) << again.error();
  ::kill(-*child, SIGKILL);
  ::waitpid(*child, nullptr, 0);
}

TEST(WeixinStateFiles, FirstQualifyingFileInPathOrder) {
  testing::TempEnv env;
  auto folder = env.root() / "wx";
  auto write = [&](const std::filesystem::path& relative, const std::string& text) {
    std::filesystem::create_directories((folder / relative).parent_path());
    std::ofstream(folder / relative) << text;
  };
  EXPECT_FALSE(parse_weixin_account(folder.string()).has_value());
  write("only-uin.json", R"({"uin": 5, "connected": false})");
  write("d1/d2/d3/d4/deep.json", R"({"accountId": "too-deep"})");
  write("lines.jsonl", R"({"accountId": "jsonl"})");
  EXPECT_FALSE(parse_weixin_account(folder.string()).has_value());
  write("b.JSON", R"({"accountId": " ", "botId": " bot-b "})");
  EXPECT_EQ(parse_weixin_account(folder.string())->account_id, "bot-b");
  write("a/x.json", R"({"connected": true})");
  auto first = parse_weixin_account(folder.string());
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->account_id.has_value());
  EXPECT_FALSE(first->token.has_value());
}

TEST_F(DaemonChannels, SessionBridgeAndBackgroundTasks) {
  EXPECT_EQ(call("session-bridge:list-sessions").value(), Json::array());
  auto created = call("session-bridge:create-session", Json::object());
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ((*created)["title"], "Session Bridge");
  EXPECT_EQ(call("session-bridge:list-permissions", 5).value(), Json::array());
  // No permission is ever pending: resolving one is refused, not claimed.
  EXPECT_EQ(call("session-bridge:resolve-permission").error(), "没有待处理的权限请求");
  EXPECT_EQ(call("session-bridge:status").value()["listening"], false);
  EXPECT_TRUE(call("session-bridge:get-session", Json{{"sessionId", "nope"}}).value().is_null());
  EXPECT_FALSE(call("session-bridge:Status").ok());

  provider.script({testing::openai_text_reply("bridged")});
  std::string session_id = (*created)["id"];
  auto sent =
      call("session-bridge:send-message",
           Json{{"sessionId", session_id}, {"message", " hi "}, {"taskId", " task-1 "}, {"persistUserMessage", "true"}});
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ((*sent)["response"], "bridged");
  EXPECT_EQ((*sent)["sessionId"], session_id);
  std::string run_id = (*sent)["agentRunId"];
  auto run = with_store(*state, [&](const AppStore& store) {
               for (const auto& r : store.agent_runs)
                 if (r.id == run_id) return r;
               return AgentRunRecord{};
             }).value();
  EXPECT_EQ(run.status, "completed");
  EXPECT_EQ(run.source, "session-bridge");
  EXPECT_EQ(run.task_id, "task-1");

  EXPECT_EQ(call("background-tasks:list").value(), Json::array());
  EXPECT_TRUE(call("background-tasks:get", Json{{"taskId", "x"}}).value().is_null());
  sink->clear();
  auto cancelled = call("background-tasks:cancel", Json{{"taskId", "unknown"}});
  EXPECT_EQ(cancelled.value(), (Json{{"error", "后台任务不存在"}, {"success", false}}));
  EXPECT_EQ(sink->named("torvane:runner-status").size(), 1u);
  sink->clear();
  EXPECT_FALSE(call("background-tasks:retry", Json{{"taskId", "x"}}).ok());
  EXPECT_TRUE(sink->named("torvane:runner-status").empty());
}

TEST_F(DaemonChannels, CancelFallsBackToTheRuntimeTask) {
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                RuntimeTask task;
                task.id = "rt-1";
                task.status = "completed";
                store.runtime_tasks.push_back(task);
                return true;
              }).ok());
  EXPECT_EQ(call("background-tasks:cancel", Json{{"taskId", "rt-1"}}).value(),
            (Json{{"kind", "runtime-task"}, {"success", true}}));
  auto task = with_store(*state, [](const AppStore& store) { return store.runtime_tasks.at(0); }).value();
  EXPECT_EQ(task.status, "cancelled");
  EXPECT_GT(task.updated_at, 0);
  ASSERT_TRUE(task.completed_at.has_value());
}

}  // namespace
}  // namespace zarvo
