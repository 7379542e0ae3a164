// The MCP channels through the dispatcher: adding and approving servers,
// probing and calling them, the masked view outside callers get, the local
// import that starts nothing, hooks and the tool diagnostics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "json/json_prewritten.h"
#include "mcp/mcp_manager.h"
#include "records/session_runtime_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

const std::string kFixtures = ZARVO_MCP_FIXTURES;

class McpChannels : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  std::filesystem::path marker = env.root() / "trial-marker";

  ~McpChannels() override { (void)disconnect_all_mcp_sessions(*state); }

  Json trial_payload() const {
    return Json{{"name", "trial"},
                {"command", "node"},
                {"args", {kFixtures + "/trial_server.mjs"}},
                {"env", {{"TRIAL_MARKER", marker.string()}}}};
  }

  Result<Json> send(const std::string& channel, const Json& payload, ChannelCaller caller = ChannelCaller::Window) {
    return dispatch_ipc_channel(*state, channel, payload, caller);
  }
};

TEST_F(McpChannels, AddTestCallAndRecord) {
  auto added = send("mcp:add", trial_payload());
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added.value()["mode"], "add");
  EXPECT_EQ(added.value()["server"]["id"], "mcp-trial");
  EXPECT_EQ(added.value()["server"]["enabled"], false);
  auto tested = send("mcp:test", Json{{"serverId", "trial"}});
  ASSERT_TRUE(tested.ok()) << tested.error();
  EXPECT_EQ(tested.value()["message"], "连接成功") << tested.value().dump();
  EXPECT_EQ(tested.value()["detail"],
            "initialized trial (2024-11-05) · tools 8 · resources 0 · templates 0 · persistent");

  ASSERT_TRUE(testing::add_chat_session(*state, "chat-1", std::nullopt));
  auto called = send("mcp:call", Json{{"serverId", "trial"},
                                      {"method", " tools/call "},
                                      {"params", {{"name", "echo"}, {"arguments", {{"message", "hi"}}}}},
                                      {"sessionId", "chat-1"}});
  ASSERT_TRUE(called.ok()) << called.error();
  EXPECT_EQ(called.value()["response"]["result"]["content"][0]["text"], "Echo: hi");
  auto recorded = with_store(*state, [](const AppStore& store) { return store_list<SessionToolResultRecord>(store); });
  ASSERT_TRUE(recorded.ok());
  ASSERT_EQ(recorded.value().size(), 1u);
  EXPECT_EQ(recorded.value()[0].tool_name, "mcp:tools/call");
  EXPECT_EQ(recorded.value()[0].session_id, "chat-1");
  EXPECT_TRUE(recorded.value()[0].success);

  // "mcp:call" sends what it is given: one page; the listing channel follows the cursor.
  auto page = send("mcp:call", Json{{"serverId", "trial"}, {"method", "tools/list"}});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page.value()["response"]["result"]["tools"].size(), 4u);
  EXPECT_EQ(page.value()["response"]["result"]["nextCursor"], "page2");
  auto whole = send("mcp:list-tools", Json{{"serverId", "trial"}});
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.value()["response"]["result"]["tools"].size(), 8u);
  EXPECT_FALSE(whole.value()["response"]["result"].contains("nextCursor"));

  auto refused = send("mcp:call", Json{{"serverId", "trial"}, {"method", "Tools/List"}});
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused.value()["code"], "MCP_METHOD_NOT_ALLOWED");
  EXPECT_EQ(refused.value()["allowedMethods"].size(), 7u);
  auto listed = send("mcp:list", Json::object());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value()["items"][0]["launchApproved"], true);
  // The listing first syncs the plugins' contributions, which keeps only the
  // sessions of enabled servers: the disabled server's test session goes.
  EXPECT_EQ(listed.value()["sessions"].size(), 0u);

  auto removed = send("mcp:remove", Json{{"name", "trial"}});
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value()["removed"], true);
  EXPECT_EQ(send("mcp:sessions", Json::object()).value()["sessions"].size(), 0u);
  // Added again, as it was: approved only by the new request, never by the old approval.
  ASSERT_TRUE(send("mcp:add", trial_payload(), ChannelCaller::Outside).ok());
  EXPECT_EQ(send("mcp:list", Json::object()).value()["items"][0]["launchApproved"], false);
  ASSERT_TRUE(send("mcp:add", trial_payload()).ok());
  ASSERT_TRUE(send("mcp:save", Json{{"servers", Json::array()}}).ok());
  ASSERT_TRUE(send("mcp:add", trial_payload(), ChannelCaller::Outside).ok());
  EXPECT_EQ(send("mcp:list", Json::object()).value()["items"][0]["launchApproved"], false);
}

// The cached capabilities travel pre-written: the reply's text is that of
// the trees, expanded they read as the snapshot, and the call's record in
// the store holds trees only.
TEST_F(McpChannels, CallRepliesCarryTheCapabilitiesPreWritten) {
  Json payload = trial_payload();
  payload["enabled"] = true;
  ASSERT_TRUE(send("mcp:add", payload).ok());
  ASSERT_TRUE(testing::add_chat_session(*state, "chat-1", std::nullopt));
  const Json echo{{"serverId", "trial"},
                  {"method", "tools/call"},
                  {"params", {{"name", "echo"}, {"arguments", {{"message", "hi"}}}}},
                  {"sessionId", "chat-1"}};
  for (const auto& [channel, request] : {std::pair<std::string, Json>{"mcp:call", echo},
                                         {"mcp:list-tools", Json{{"serverId", "trial"}}},
                                         {"mcp:call", echo}}) {
    auto reply = send(channel, request);
    ASSERT_TRUE(reply.ok()) << reply.error();
    ASSERT_TRUE(is_prewritten_json(reply.value()["capabilities"])) << channel;
    const Json expanded = json_with_prewritten_expanded(reply.value());
    EXPECT_EQ(json_compact_text(reply.value()), json_compact_text(expanded)) << channel;
    const Json& capabilities = expanded["capabilities"];
    EXPECT_EQ(capabilities["connectionStrategy"], "persistent") << channel;
    EXPECT_EQ(capabilities["initializeResponse"]["result"]["serverInfo"]["name"], "trial") << channel;
    EXPECT_EQ(capabilities["toolsResponse"]["result"]["tools"].size(), 8u) << channel;
    EXPECT_EQ(expanded["session"]["toolCount"], 8) << channel;
  }
  auto recorded = with_store(*state, [](const AppStore& store) { return store_list<SessionToolResultRecord>(store); });
  ASSERT_TRUE(recorded.ok());
  ASSERT_EQ(recorded.value().size(), 2u);
  for (const SessionToolResultRecord& record : recorded.value()) {
    EXPECT_FALSE(json_holds_prewritten(record_to_value(record)));
    EXPECT_EQ(record.payload["capabilities"]["toolsResponse"]["result"]["tools"].size(), 8u);
  }
}

TEST_F(McpChannels, AddValidation) {
  struct Case {
    Json payload;
    const char* error;
  };
  const Case cases[] = {
      {Json::object(), "mcp add requires name"},
      {Json{{"name", "a b"}, {"command", "x"}}, "MCP server name may only contain ASCII letters, numbers, '-' and '_'"},
      {Json{{"name", "a"}, {"command", "x"}, {"url", "http://127.0.0.1:1/"}, {"transport", "bad"}},
       "mcp add accepts either url or command, not both"},
      {Json{{"name", "a"}}, "mcp add requires either url or command"},
      {Json{{"name", "a"}, {"url", "http://127.0.0.1:1/"}, {"transport", "stdio"}},
       "url MCP servers must use streamable-http or sse transport"},
      {Json{{"name", "a"}, {"command", "x"}, {"transport", "STDIO"}}, "command MCP servers must use stdio transport"},
  };
  for (const Case& c : cases) {
    auto r = send("mcp:add", c.payload);
    ASSERT_FALSE(r.ok()) << c.payload.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  auto settings = send("mcp:add", Json{{"name", "s"}, {"command", "x"}, {"startupTimeoutMs", 5000}});
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings.value()["server"]["oauth"], Json::parse(R"({"zarvo":{"startupTimeoutMs":5000}})"));
  auto again = send("mcp:add", Json{{"name", "s"}, {"command", "y"}});
  EXPECT_EQ(again.value()["mode"], "update");
  EXPECT_EQ(again.value()["servers"].size(), 1u);
}

TEST_F(McpChannels, OutsideCallersApproveNothingAndSeeNoValues) {
  Json payload = trial_payload();
  payload["env"]["API_KEY"] = "k-123";
  // Adding it switched on is the user's alone.
  payload["enabled"] = true;
  EXPECT_EQ(send("mcp:add", payload, ChannelCaller::Outside).error(), "审批只能由用户在应用窗口中处理");
  EXPECT_FALSE(send("mcp:get", Json{{"id", "trial"}}, ChannelCaller::Outside).ok());
  payload.erase("enabled");
  ASSERT_TRUE(send("mcp:add", payload, ChannelCaller::Outside).ok());
  auto got = send("mcp:get", Json{{"id", "trial"}}, ChannelCaller::Outside);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value()["server"]["env"]["API_KEY"], "********");
  EXPECT_EQ(got.value()["launchApproved"], false);
  auto tested = send("mcp:test", Json{{"serverId", "trial"}}, ChannelCaller::Outside);
  ASSERT_TRUE(tested.ok());
  EXPECT_EQ(tested.value()["success"], false);
  EXPECT_EQ(tested.value()["message"],
            "MCP server `trial` has not been approved to connect; approve it in the MCP view");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A caller but the window names a server and gets the stored one: its own
// "server" with a looser policy, or another launch under the stored id,
// runs the stored record under the stored policy, so the destructive tool
// waits for the user's confirmation.
TEST_F(McpChannels, OutsideCallsRunTheStoredServerUnderItsPolicy) {
  Json payload = trial_payload();
  payload["enabled"] = true;
  ASSERT_TRUE(send("mcp:add", payload).ok());
  const Json stored = send("mcp:get", Json{{"id", "trial"}}).value()["server"];
  Json loose = stored;
  loose["oauth"] = Json{{"zarvo", {{"approvalMode", "never"}}}};
  Json per_tool = stored;
  per_tool["oauth"] = Json{{"policy", {{"perTool", {{"unannotated", "never"}}}}}};
  const Json destructive{{"name", "unannotated"}, {"arguments", Json::object()}};
  for (ChannelCaller caller : {ChannelCaller::Outside, ChannelCaller::AgentTool}) {
    for (const Json& claimed : {loose, per_tool}) {
      auto called =
          send("mcp:call", Json{{"server", claimed}, {"method", "tools/call"}, {"params", destructive}}, caller);
      ASSERT_TRUE(called.ok()) << called.error();
      EXPECT_EQ(called.value()["code"], "MCP_APPROVAL_REQUIRED") << called.value().dump();
      EXPECT_EQ(called.value().dump().find("unannotated ran"), std::string::npos) << called.value().dump();
    }
  }
  // The stored record runs, not the payload's launch: its variables are the stored ones.
  Json other_env = stored;
  other_env["env"] = Json{{"TRIAL_MARKER", (env.root() / "other-marker").string()}};
  auto listed = send("mcp:list-tools", Json{{"server", other_env}}, ChannelCaller::Outside);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value()["success"], true) << listed.value().dump();
  EXPECT_FALSE(std::filesystem::exists(env.root() / "other-marker"));
  // A server the store does not hold is not found.
  Json unknown = stored;
  unknown["id"] = unknown["name"] = "elsewhere";
  EXPECT_FALSE(send("mcp:test", Json{{"server", unknown}}, ChannelCaller::Outside).ok());
  // The user's own policy does let the tool run unconfirmed.
  Json never = payload;
  never["approvalMode"] = "never";
  ASSERT_TRUE(send("mcp:add", never).ok());
  auto ran = send("mcp:call", Json{{"serverId", "trial"}, {"method", "tools/call"}, {"params", destructive}},
                  ChannelCaller::Outside);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran.value()["response"]["result"]["content"][0]["text"], "unannotated ran") << ran.value().dump();
}

// A "server" given as a text names a stored server by its id or its name,
// for every caller; it runs as the stored record, under the stored policy.
TEST_F(McpChannels, AServerNamedByATextIsTheStoredOne) {
  Json payload = trial_payload();
  payload["id"] = "srv-7";
  payload["enabled"] = true;
  ASSERT_TRUE(send("mcp:add", payload).ok());
  const Json destructive{{"name", "unannotated"}, {"arguments", Json::object()}};
  for (ChannelCaller caller : {ChannelCaller::Window, ChannelCaller::Outside, ChannelCaller::AgentTool}) {
    for (const char* text : {"srv-7", "trial", " srv-7 "}) {
      SCOPED_TRACE(text);
      auto listed = send("mcp:list-tools", Json{{"server", text}}, caller);
      ASSERT_TRUE(listed.ok()) << listed.error();
      EXPECT_EQ(listed.value()["success"], true) << listed.value().dump();
      auto called = send("mcp:call", Json{{"server", text}, {"method", "tools/call"}, {"params", destructive}}, caller);
      ASSERT_TRUE(called.ok()) << called.error();
      if (caller == ChannelCaller::Window) {
        EXPECT_EQ(called.value()["response"]["result"]["content"][0]["text"], "unannotated ran")
            << called.value().dump();
      } else {
        EXPECT_EQ(called.value()["code"], "MCP_APPROVAL_REQUIRED") << called.value().dump();
      }
    }
    EXPECT_EQ(send("mcp:call", Json{{"server", "elsewhere"}, {"method", "ping"}}, caller).error(),
              "MCP server `elsewhere` not found");
    EXPECT_EQ(send("mcp:call", Json{{"server", "  "}, {"method", "ping"}}, caller).error(), "缺少 server 或 serverId");
  }
}

// A lookup of a server no one stored quotes a short prefix of the key it was
// given, however long the key: the answer never carries the key back whole.
TEST_F(McpChannels, ANotFoundServerIsQuotedByAnExcerpt) {
  const std::string huge = "srv-" + std::string(20 * 1024 * 1024, 'x');
  struct Form {
    const char* channel;
    Json payload;
  };
  const std::vector<Form> forms = {
      {"mcp:call", Json{{"server", huge}, {"method", "ping"}}},
      {"mcp:call", Json{{"serverId", huge}, {"method", "ping"}}},
      {"mcp:list-tools", Json{{"server", huge}}},
      {"mcp:list-tools", Json{{"serverId", huge}}},
      {"mcp:get", Json{{"serverId", huge}}},
      {"mcp:test", Json{{"serverId", huge}}},
      {"mcp:test", Json{{"server", huge}}},
      {"mcp:enable", Json{{"serverId", huge}, {"enabled", true}}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(std::string(form.channel) + " " + form.payload.begin().key());
    auto answer = send(form.channel, form.payload);
    const std::string text = answer.ok() ? answer.value().dump() : answer.error();
    EXPECT_LT(text.size(), 1024u) << text.substr(0, 200);
    EXPECT_NE(text.find("MCP server `srv-xxx"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("…` not found"), std::string::npos) << text.substr(0, 200);
  }
}

TEST_F(McpChannels, ImportedServersStartOnlyOnceEnabledFromTheWindow) {
  const auto folder = env.root() / "project";
  std::filesystem::create_directories(folder);
  Json config{{"mcpServers",
               {{"trial",
                 {{"command", "node"},
                  {"args", {kFixtures + "/trial_server.mjs"}},
                  {"env", {{"TRIAL_MARKER", marker.string()}}}}}}}};
  std::ofstream(folder / ".mcp.json") << config.dump();
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  auto discovered = send("mcp:discover-local", Json::object());
  auto imported = send("mcp:import-local", Json::object());
  std::filesystem::current_path(previous);
  ASSERT_TRUE(discovered.ok());
  EXPECT_EQ(discovered.value()["items"][0]["sourcePath"], ".mcp.json");
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(imported.value()["imported"], 1);
  EXPECT_EQ(imported.value()["servers"][0]["enabled"], false);

  auto diagnostics = send("tools:diagnostics:list", Json::object());
  ASSERT_TRUE(diagnostics.ok());
  EXPECT_EQ(diagnostics.value().back()["name"], "mcp_server:mcp-trial");
  EXPECT_EQ(diagnostics.value().back()["availabilityStatus"], "missing_context");
  auto run = send("tools:diagnostics:run-direct", Json{{"toolName", "mcp_server:mcp-trial"}});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value()["executionSucceeded"], false);
  EXPECT_FALSE(std::filesystem::exists(marker));

  ASSERT_TRUE(send("mcp:enable", Json{{"id", "mcp-trial"}}).ok());
  auto tools = send("mcp:list-tools", Json{{"serverId", "mcp-trial"}});
  ASSERT_TRUE(tools.ok());
  EXPECT_EQ(tools.value()["success"], true) << tools.value().dump();
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// An import adds what it found beside the user's servers and keeps theirs,
// also one of a name it found.
TEST_F(McpChannels, ImportedServersJoinTheUsersList) {
  ASSERT_TRUE(send("mcp:add", Json{{"name", "mine"}, {"command", "/bin/true"}, {"enabled", true}}).ok());
  ASSERT_TRUE(send("mcp:add", Json{{"name", "trial"}, {"command", "/bin/false"}, {"enabled", true}}).ok());
  const auto folder = env.root() / "project";
  std::filesystem::create_directories(folder);
  Json config{{"mcpServers",
               {{"trial", {{"command", "node"}, {"args", {kFixtures + "/trial_server.mjs"}}}},
                {"other", {{"command", "node"}, {"args", {kFixtures + "/trial_server.mjs"}}}}}}};
  std::ofstream(folder / ".mcp.json") << config.dump();
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  auto imported = send("mcp:import-local", Json::object());
  std::filesystem::current_path(previous);
  ASSERT_TRUE(imported.ok()) << imported.error();
  std::map<std::string, Json> by_name;
  for (const Json& server : imported.value()["servers"]) by_name[server["name"]] = server;
  ASSERT_EQ(by_name.size(), 3u) << imported.value().dump();
  EXPECT_EQ(by_name["mine"]["command"], "/bin/true");
  EXPECT_EQ(by_name["mine"]["enabled"], true);
  EXPECT_EQ(by_name["trial"]["command"], "/bin/false");
  EXPECT_EQ(by_name["trial"]["enabled"], true);
  EXPECT_EQ(by_name["other"]["command"], "node");
  EXPECT_EQ(by_name["other"]["enabled"], false);
}

TEST_F(McpChannels, Hooks) {
  auto registered = send("tools:hooks:register", Json{{"matcher", "   "}, {"enabled", "false"}, {"event", " pre "}});
  ASSERT_TRUE(registered.ok());
  const std::string id = registered.value()["hookId"];
  EXPECT_TRUE(id.starts_with("hook-"));
  auto listed = send("tools:hooks:list", Json::object());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value(),
            Json::parse(R"([{"id":")" + id + R"(","event":"pre","type":"log","matcher":null,"enabled":true}])"));
  EXPECT_EQ(send("tools:hooks:remove", Json::object()).value(), Json::parse(R"({"success":true})"));
  ASSERT_TRUE(send("tools:hooks:remove", Json{{"id", id}}).ok());
  EXPECT_EQ(send("tools:hooks:list", Json::object()).value(), Json::array());
}

}  // namespace
}  // namespace zarvo
