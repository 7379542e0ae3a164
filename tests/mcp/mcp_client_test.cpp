// The MCP client against real servers: the trial server and the everything
// reference server over stdio, and the everything server over streamable
// HTTP on 127.0.0.1. Sessions, the approval to connect, time-outs, crashes,
// size bounds, the tool listing and the orderly end of the child processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "cli_runtime/host_shell_env.h"
#include "helpers/child_process.h"
#include "helpers/file_hash.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_launch_approval.h"
#include "mcp/mcp_manager.h"
#include "mcp/mcp_servers.h"
#include "mcp/mcp_tool_names.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

const std::string kFixtures = ZARVO_MCP_FIXTURES;

std::string text_of(const Json& response) {
  const Json::json_pointer at("/result/content/0/text");
  return response.contains(at) ? response.at(at).get<std::string>() : json_compact_text(response);
}

std::vector<std::string> marker_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0; }

pid_t pid_of(const std::string& line) { return static_cast<pid_t>(std::stol(line.substr(line.find(' ') + 1))); }

class McpClient : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  std::filesystem::path marker = env.root() / "trial-marker";

  McpServerRecord trial(Json policy = Json::object(), std::map<std::string, std::string> extra_env = {}) {
    McpServerRecord record;
    record.id = "trial";
    record.name = "trial";
    record.enabled = true;
    record.transport = "stdio";
    record.command = "node";
    record.args = std::vector<std::string>{kFixtures + "/trial_server.mjs"};
    extra_env["TRIAL_MARKER"] = marker.string();
    record.env = extra_env;
    if (!policy.empty()) record.oauth = Json{{"zarvo", policy}};
    return record;
  }

  Result<McpCallOutcome> call(const McpServerRecord& record, const std::string& tool, Json arguments = Json::object()) {
    McpToolDescriptor descriptor;
    descriptor.server_id = record.id;
    descriptor.raw_tool_name = tool;
    return call_mcp_tool(*state, {record}, descriptor, arguments);
  }
};

TEST_F(McpClient, AServerNotApprovedStartsNothing) {
  const McpServerRecord record = trial();
  auto tested = test_mcp_server_session(*state, record);
  ASSERT_FALSE(tested.ok());
  EXPECT_EQ(tested.error(), "MCP server `trial` has not been approved to connect; approve it in the MCP view");
  EXPECT_FALSE(std::filesystem::exists(marker));
  // A changed command needs a new approval.
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  McpServerRecord changed = record;
  changed.args->push_back("--extra");
  EXPECT_FALSE(is_mcp_server_launch_approved(changed));
  EXPECT_TRUE(is_mcp_server_launch_approved(record));
  EXPECT_EQ(std::filesystem::status(env.app_data() / "mcp-approvals.json").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(McpClient, TrialServerSessionCallsAndListing) {
  const McpServerRecord record = trial(Json::object(), {{"TRIAL_SECRET", "s3cret-value"}});
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto tested = test_mcp_server_session(*state, record);
  ASSERT_TRUE(tested.ok()) << tested.error();
  // The notification before the initialize answer is no answer; both pages
  // of the tool list are merged.
  EXPECT_EQ(tested.value().message, "连接成功");
  EXPECT_EQ(tested.value().detail, "initialized trial (2024-11-05) · tools 8 · resources 0 · templates 0 · persistent");
  EXPECT_EQ(tested.value().session.key.find("s3cret"), std::string::npos);

  auto echoed = call(record, "echo", Json{{"message", "hi"}});
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(text_of(echoed.value().response), "Echo: hi");
  EXPECT_EQ(echoed.value().session.call_count, 1u);
  auto env_value = call(record, "env", Json{{"name", "TRIAL_SECRET"}});
  ASSERT_TRUE(env_value.ok());
  EXPECT_EQ(text_of(env_value.value().response), "s3cret-value");

  auto listed = list_mcp_tools(*state, {record});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed.value().tools.size(), 8u);
  EXPECT_EQ(listed.value().tools.front().callable_name, "mcp__trial__crash");
  const auto unannotated = std::find_if(listed.value().tools.begin(), listed.value().tools.end(),
                                        [](const McpToolDescriptor& t) { return t.raw_tool_name == "unannotated"; });
  ASSERT_NE(unannotated, listed.value().tools.end());
  EXPECT_TRUE(unannotated->counts_as_destructive());
  EXPECT_FALSE(unannotated->destructive_hint);

  // Still one process: the session is reused.
  EXPECT_EQ(marker_lines(marker).size(), 1u);
  const pid_t pid = pid_of(marker_lines(marker)[0]);
  ASSERT_TRUE(disconnect_all_mcp_sessions(*state).ok());
  EXPECT_FALSE(process_alive(pid));
}

// A call finds its server's session by the fields its key is made of: a
// record the same in those (another working folder, other policy) reuses
// the process; one with another environment value starts a new session that
// replaces the old one.
TEST_F(McpClient, SessionsFollowTheFieldsOfTheirKey) {
  const McpServerRecord record = trial(Json::object(), {{"TRIAL_SECRET", "one"}});
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto first = call(record, "echo", Json{{"message", "hi"}});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().session.key, mcp_session_key(record));

  McpServerRecord elsewhere = record;
  elsewhere.cwd = env.root().string();
  elsewhere.oauth = Json{{"zarvo", {{"toolTimeoutMs", 5000}}}};
  auto second = call(elsewhere, "env", Json{{"name", "TRIAL_SECRET"}});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(text_of(second.value().response), "one");
  EXPECT_EQ(second.value().session.call_count, 2u);
  EXPECT_EQ(second.value().session.key, mcp_session_key(record));
  ASSERT_EQ(marker_lines(marker).size(), 1u);
  const pid_t old_pid = pid_of(marker_lines(marker)[0]);

  McpServerRecord changed = record;
  (*changed.env)["TRIAL_SECRET"] = "two";
  ASSERT_TRUE(approve_mcp_server_launch(changed).ok());
  auto third = call(changed, "env", Json{{"name", "TRIAL_SECRET"}});
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(text_of(third.value().response), "two");
  EXPECT_EQ(third.value().session.call_count, 1u);
  EXPECT_EQ(third.value().session.key, mcp_session_key(changed));
  EXPECT_NE(mcp_session_key(changed), mcp_session_key(record));
  EXPECT_EQ(marker_lines(marker).size(), 2u);
  auto sessions = list_mcp_session_snapshots(*state);
  ASSERT_TRUE(sessions.ok());
  ASSERT_EQ(sessions.value().size(), 1u);
  EXPECT_EQ(sessions.value()[0].key, mcp_session_key(changed));
  for (int i = 0; i < 200 && process_alive(old_pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(process_alive(old_pid));
  ASSERT_TRUE(disconnect_all_mcp_sessions(*state).ok());
}

// The server's own requests that come between two calls are answered by
// the session's reader, also right after calls that read their answers
// themselves: each ping comes a few milliseconds after its call's answer,
// and no call follows the last one.
TEST_F(McpClient, ServerRequestsBetweenCallsAreAnswered) {
  const McpServerRecord record = trial(Json::object(), {{"TRIAL_PING_AFTER_CALL", "1"}});
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  for (int i = 0; i < 3; ++i) {
    auto echoed = call(record, "echo", Json{{"message", "hi"}});
    ASSERT_TRUE(echoed.ok()) << echoed.error();
  }
  auto pinged = [&] {
    size_t count = 0;
    for (const std::string& line : marker_lines(marker)) count += line.starts_with("pinged ");
    return count;
  };
  for (int i = 0; i < 1000 && pinged() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pinged(), 3u);
  ASSERT_TRUE(disconnect_all_mcp_sessions(*state).ok());
}

TEST_F(McpClient, TimeOutsCrashesAndBounds) {
  const McpServerRecord record = trial(Json{{"toolTimeoutMs", 10}});
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto slow = call(record, "slow");
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error(), "MCP call `tools/call` timed out after 1000ms");
  auto after_slow = call(record, "echo", Json{{"message", "again"}});
  ASSERT_TRUE(after_slow.ok()) << after_slow.error();
  EXPECT_EQ(text_of(after_slow.value().response), "Echo: again");

  auto crashed = call(record, "crash");
  ASSERT_FALSE(crashed.ok());
  EXPECT_EQ(crashed.error(), "MCP server `trial` exited (exit status: 3): trial server crashing on purpose");
  auto after_crash = call(record, "echo", Json{{"message", "back"}});
  ASSERT_TRUE(after_crash.ok()) << after_crash.error();
  EXPECT_EQ(marker_lines(marker).size(), 2u);

  // The bounds on their own session, with time enough to send 40 MiB on a
  // busy machine: the size, not the clock, must end the call.
  const McpServerRecord roomy = trial(Json{{"toolTimeoutMs", 120000}});
  ASSERT_TRUE(approve_mcp_server_launch(roomy).ok());
  auto huge = call(roomy, "huge");
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "MCP server `trial` sent a message over 32 MiB");
  auto flood = call(roomy, "flood");
  ASSERT_TRUE(flood.ok()) << flood.error();
  EXPECT_EQ(text_of(flood.value().response), "flooded");
  ASSERT_TRUE(disconnect_all_mcp_sessions(*state).ok());
  for (const std::string& line : marker_lines(marker)) EXPECT_FALSE(process_alive(pid_of(line))) << line;
}

TEST_F(McpClient, AHangingServerFailsWithinItsStartupTime) {
  const McpServerRecord record = trial(Json{{"startupTimeoutMs", 1000}}, {{"TRIAL_HANG_INIT", "1"}});
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto tested = test_mcp_server_session(*state, record);
  ASSERT_FALSE(tested.ok());
  EXPECT_EQ(tested.error(), "MCP call `initialize` timed out after 1000ms");
  ASSERT_EQ(marker_lines(marker).size(), 1u);
  EXPECT_FALSE(process_alive(pid_of(marker_lines(marker)[0])));
}

TEST_F(McpClient, StartFailureNamesVariablesNotValues) {
  McpServerRecord record = trial(Json::object(), {{"HIDDEN_TOKEN", "value-never-shown"}});
  record.command = "no-such-mcp-program";
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto tested = test_mcp_server_session(*state, record);
  ASSERT_FALSE(tested.ok());
  EXPECT_NE(tested.error().find("effectiveEnvironment="), std::string::npos) << tested.error();
  EXPECT_NE(tested.error().find("HIDDEN_TOKEN"), std::string::npos);
  EXPECT_EQ(tested.error().find("value-never-shown"), std::string::npos);
}

TEST_F(McpClient, EverythingServerOverStdio) {
  McpServerRecord record;
  record.id = "everything";
  record.name = "everything";
  record.enabled = true;
  record.transport = "stdio";
  record.command = "node";
  record.args =
      std::vector<std::string>{kFixtures + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js",
                               "stdio"};
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto tested = test_mcp_server_session(*state, record);
  ASSERT_TRUE(tested.ok()) << tested.error();
  EXPECT_TRUE(tested.value().detail.starts_with("initialized mcp-servers/everything (2024-11-05) · tools "))
      << tested.value().detail;
  EXPECT_TRUE(tested.value().detail.ends_with(" · persistent")) << tested.value().detail;
  auto echoed = call(record, "echo", Json{{"message", "hi"}});
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(text_of(echoed.value().response), "Echo: hi");
}

// The everything server over streamable HTTP, started on 127.0.0.1 port 0.
class EverythingHttp {
 public:
  explicit EverythingHttp(const std::filesystem::path& auth_log, const char* script = "everything_http.mjs") {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::setenv("MCP_AUTH_LOG", auth_log.c_str(), 1);
      const std::string path = kFixtures + "/" + script;
      ::execlp("node", "node", path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (line.starts_with("PORT ")) port_ = std::stoi(line.substr(5));
  }
  ~EverythingHttp() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST_F(McpClient, EverythingServerOverStreamableHttpWithABearerToken) {
  const std::filesystem::path auth_log = env.root() / "auth.log";
  EverythingHttp server(auth_log);
  ASSERT_GT(server.port(), 0);
  testing::ScopedVariables variables;
  variables.set("TRIAL_MCP_TOKEN", "  tok-123  ");
  McpServerRecord record;
  record.id = "everything-http";
  record.name = "everything-http";
  record.enabled = true;
  record.transport = "streamable-http";
  record.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
  record.oauth = Json{{"zarvo", {{"bearerTokenEnvVar", "TRIAL_MCP_TOKEN"}}}};
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto tested = test_mcp_server_session(*state, record);
  ASSERT_TRUE(tested.ok()) << tested.error();
  EXPECT_TRUE(tested.value().detail.ends_with(" · stateless")) << tested.value().detail;
  auto echoed = call(record, "echo", Json{{"message", "hi"}});
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(text_of(echoed.value().response), "Echo: hi");

  const Json resources = tested.value().capabilities.resources_response.value_or(Json());
  const Json::json_pointer first_uri("/result/resources/0/uri");
  ASSERT_TRUE(resources.contains(first_uri)) << json_compact_text(resources).substr(0, 300);
  auto read = mcp_read_resource(*state, record, resources.at(first_uri).get<std::string>());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_TRUE(read.value().response.contains(Json::json_pointer("/result/contents/0")));
  ASSERT_TRUE(disconnect_all_mcp_sessions(*state).ok());
  for (const std::string& line : marker_lines(auth_log)) EXPECT_EQ(line, "Bearer tok-123");
  EXPECT_GE(marker_lines(auth_log).size(), 4u);
}

// A call over HTTP that outlives its time fails as timed out, told apart from
// the server's own failures by its kind, and the server answers the next call.
TEST_F(McpClient, AnHttpCallPastItsTimeFailsAsTimedOut) {
  EverythingHttp server(env.root() / "auth.log");
  ASSERT_GT(server.port(), 0);
  McpServerRecord record;
  record.id = "everything-http-slow";
  record.name = "everything-http-slow";
  record.enabled = true;
  record.transport = "streamable-http";
  record.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
  record.oauth = Json{{"zarvo", {{"toolTimeoutMs", 10}}}};
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto slow = call(record, "trigger-long-running-operation", Json{{"duration", 20}, {"steps", 1}});
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error(), "MCP call `tools/call` timed out after 1000ms");
  EXPECT_EQ(slow.error_kind(), ErrorKind::TimedOut);
  auto echoed = call(record, "echo", Json{{"message", "again"}});
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(text_of(echoed.value().response), "Echo: again");
  ASSERT_TRUE(disconnect_all_mcp_sessions(*state).ok());
}

TEST_F(McpClient, EverythingServerOverSse) {
  EverythingHttp server(env.root() / "auth.log", "everything_sse.mjs");
  ASSERT_GT(server.port(), 0);
  McpServerRecord record;
  record.id = "everything-sse";
  record.name = "everything-sse";
  record.enabled = true;
  record.transport = "sse";
  record.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/sse";
  ASSERT_TRUE(approve_mcp_server_launch(record).ok());
  auto tested = test_mcp_server_session(*state, record);
  ASSERT_TRUE(tested.ok()) << tested.error();
  EXPECT_TRUE(tested.value().detail.starts_with("initialized mcp-servers/everything (2024-11-05) · tools "))
      << tested.value().detail;
  auto echoed = call(record, "echo", Json{{"message", "hi"}});
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(text_of(echoed.value().response), "Echo: hi");
  ASSERT_TRUE(disconnect_all_mcp_sessions(*state).ok());
}

TEST(McpSseEndpoint, SameOriginOnly) {
  const std::string stream = "http://127.0.0.1:4000/sse";
  struct Case {
    const char* endpoint;
    std::optional<std::string> resolved;
  };
  const Case cases[] = {
      {"/message?sessionId=1", "http://127.0.0.1:4000/message?sessionId=1"},
      {"message", "http://127.0.0.1:4000/message"},
      {"http://127.0.0.1:4000/m", "http://127.0.0.1:4000/m"},
      {"http://127.0.0.1:4001/m", std::nullopt},
      {"https://127.0.0.1:4000/m", std::nullopt},
      {"http://evil.example/m", std::nullopt},
      {"//evil.example/m", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mcp_sse_endpoint_for(stream, c.endpoint), c.resolved) << c.endpoint;
}

TEST(McpToolNames, FormsAndUniqueness) {
  EXPECT_EQ(mcp_model_tool_name("My Server!", "Do--Thing"), "mcp__my_server__do_thing");
  EXPECT_EQ(mcp_model_tool_name("GitHub", "create-issue"), "mcp__github__create_issue");
  EXPECT_EQ(sanitize_mcp_name_part("工具"), "tool");
  const std::string long_name = mcp_model_tool_name(std::string(80, 'a'), "tool");
  EXPECT_LE(long_name.size(), 64u);
  EXPECT_EQ(long_name.find("___"), std::string::npos);
  const auto names = assign_mcp_model_tool_names({{"a", "Files", "read"}, {"b", "files", "read"}});
  EXPECT_EQ(names.at({"a", "Files", "read"}), "mcp__files__read");
  EXPECT_EQ(names.at({"b", "files", "read"}), "mcp__files__read__" + mcp_name_hash("b:files:read"));
}

TEST(McpSessionKey, NamePartAndFingerprint) {
  McpServerRecord record;
  record.id = "a:b";
  record.transport = "stdio";
  record.command = "x";
  record.env = std::map<std::string, std::string>{{"K", "secret"}};
  const std::string key = mcp_session_key(record);
  EXPECT_TRUE(key.starts_with("a_b::{")) << key;
  EXPECT_EQ(key.find("secret"), std::string::npos);
  McpServerRecord moved = record;
  moved.cwd = "/elsewhere";
  EXPECT_EQ(mcp_session_key(moved), key);
  moved.env->at("K") = "other";
  EXPECT_NE(mcp_session_key(moved), key);
  record.id = " ";
  record.name = "";
  EXPECT_TRUE(mcp_session_key(record).starts_with("stdio::"));
}

TEST(McpSessionKey, FingerprintIsTheCompactSortedJsonOfTheLaunchFields) {
  McpServerRecord bare;
  bare.transport = "streamable-http";
  McpServerRecord full;
  full.transport = "stdio";
  full.enabled = true;
  full.command = "n\"o\\de\u00e9";
  full.args = std::vector<std::string>{"a b", "\n", "", "日本"};
  full.url = "http://127.0.0.1/x";
  full.env = std::map<std::string, std::string>{{"Z", "1"}, {"A", "2"}, {"é", "\t"}};
  McpServerRecord empty_lists = bare;
  empty_lists.args = std::vector<std::string>{};
  empty_lists.env = std::map<std::string, std::string>{};
  for (const McpServerRecord& record : {bare, full, empty_lists}) {
    Json env = nullptr;
    if (record.env) {
      env = Json::object();
      for (const auto& [name, value] : *record.env) env[name] = sha256_text_hex(value).substr(0, 16);
    }
    Json expected{{"args", record.args ? Json(*record.args) : Json(nullptr)},
                  {"command", record.command ? Json(*record.command) : Json(nullptr)},
                  {"enabled", record.enabled},
                  {"env", env},
                  {"transport", record.transport},
                  {"url", record.url ? Json(*record.url) : Json(nullptr)}};
    EXPECT_EQ(mcp_server_fingerprint(record), json_compact_text(expected));
  }
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(HostShellEnv, LoginShellElseOwnEnvironment) {
  testing::ScopedVariables variables;
  variables.set("ZARVO_SHELL_PROBE", "probe-value");
  variables.set("SHELL", "/bin/sh");
  const HostShellEnvSnapshot loaded = read_host_shell_env();
  EXPECT_TRUE(loaded.login_shell_loaded);
  EXPECT_FALSE(loaded.fallback_used);
  EXPECT_EQ(loaded.vars.at("ZARVO_SHELL_PROBE"), "probe-value");
  const Json report = host_shell_env_to_value(loaded);
  EXPECT_EQ(report.dump().find("probe-value"), std::string::npos);

  variables.set("SHELL", "/nonexistent/shell");
  const HostShellEnvSnapshot fallback = read_host_shell_env();
  EXPECT_FALSE(fallback.login_shell_loaded);
  EXPECT_TRUE(fallback.fallback_used);
  ASSERT_TRUE(fallback.error.has_value());
  EXPECT_EQ(fallback.vars.at("ZARVO_SHELL_PROBE"), "probe-value");
}

}  // namespace
}  // namespace zarvo
