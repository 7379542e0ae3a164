// The store operations on MCP servers, the entries of local configuration
// files, the name tables of "mcp:call" and the capability summary.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "mcp/mcp_local_configs.h"
#include "mcp/mcp_server_store.h"
#include "mcp/mcp_session_snapshot.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

McpServerRecord server(const std::string& id, const std::string& name, Json oauth = nullptr) {
  McpServerRecord record;
  record.id = id;
  record.name = name;
  record.transport = "stdio";
  record.oauth = std::move(oauth);
  return record;
}

std::vector<std::string> ids(const std::vector<McpServerRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.id + "/" + r.name + (r.enabled ? "+" : ""));
  return out;
}

class McpStore : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
};

TEST_F(McpStore, UpsertRemoveAndEnable) {
  ASSERT_TRUE(replace_mcp_server_records(*state, {server("a", "A"), server("b", "B"), server("c", "C")}).ok());
  // A new id whose name is taken replaces that record; the new one goes last.
  auto upserted = upsert_mcp_server_record(*state, server("x", "A"));
  ASSERT_TRUE(upserted.ok());
  EXPECT_EQ(ids(upserted.value()), (std::vector<std::string>{"b/B", "c/C", "x/A"}));
  // Two matches (one by id, one by name) leave only the new record.
  upserted = upsert_mcp_server_record(*state, server("b", "C"));
  EXPECT_EQ(ids(upserted.value()), (std::vector<std::string>{"x/A", "b/C"}));

  auto none = remove_mcp_server_record(*state, "nothing");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().removed.has_value());
  EXPECT_EQ(none.value().servers.size(), 2u);

  ASSERT_TRUE(replace_mcp_server_records(*state, {server("d", "D"), server("D", "e"), server("f", "D")}).ok());
  auto enabled = set_mcp_server_record_enabled(*state, "D", true);
  ASSERT_TRUE(enabled.ok());
  EXPECT_EQ(enabled.value().server.id, "d");
  EXPECT_EQ(ids(enabled.value().servers), (std::vector<std::string>{"d/D+", "D/e", "f/D"}));
  EXPECT_EQ(set_mcp_server_record_enabled(*state, "zz", true).error(), "MCP server `zz` not found");
  auto removed = remove_mcp_server_record(*state, "D");
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value().removed->id, "d");
  EXPECT_TRUE(removed.value().servers.empty());
  EXPECT_FALSE(find_mcp_server_record(*state, "").value().has_value());
}

TEST_F(McpStore, OauthStatusAndEnv) {
  ASSERT_TRUE(replace_mcp_server_records(*state, {server("a", "A", Json{{"enabled", true}}),
                                                  server("b", "B", Json{{"zarvo", {{"enabled", true}}}}),
                                                  server("c", "C", Json{{"enabled", true}, {"tokenPath", "/t"}})})
                  .ok());
  struct Case {
    const char* id;
    const char* answer;
  };
  for (const Case& c : {Case{"a", R"({"success":true,"connected":true,"tokenPath":""})"},
                        Case{"b", R"({"success":true,"connected":false,"tokenPath":""})"},
                        Case{"c", R"({"success":true,"connected":true,"tokenPath":"/t"})"},
                        Case{"A", R"({"success":true,"connected":false,"tokenPath":""})"},
                        Case{"", R"({"success":true,"connected":false,"tokenPath":""})"}}) {
    EXPECT_EQ(mcp_oauth_status(*state, c.id).value(), Json::parse(c.answer)) << c.id;
  }
  EXPECT_EQ(mcp_env_from_json(Json::parse(R"({"A":"  x  ","B":"","C":3," D ":"y"})")),
            (std::map<std::string, std::string>{{"A", "x"}, {" D ", "y"}}));
  EXPECT_EQ(discovered_mcp_source_to_value("p", {}), Json::parse(R"({"sourcePath":"p","count":0,"servers":[]})"));
}

TEST(McpConfigEntry, Conversion) {
  const McpServerRecord dotted =
      mcp_server_record_from_config_entry("my.server", Json::parse(R"({"command":"x","args":["a",1]})"));
  EXPECT_EQ(dotted.id, "mcp-my-server");
  EXPECT_EQ(dotted.name, "my.server");
  EXPECT_TRUE(dotted.enabled);
  EXPECT_EQ(dotted.transport, "stdio");
  EXPECT_EQ(dotted.args, std::vector<std::string>{"a"});
  EXPECT_FALSE(dotted.env || dotted.cwd || dotted.url);
  const McpServerRecord null_url = mcp_server_record_from_config_entry("a/b", Json::parse(R"({"url":null})"));
  EXPECT_EQ(null_url.id, "mcp-a-b");
  EXPECT_EQ(null_url.transport, "streamable-http");
  EXPECT_FALSE(null_url.url);
  const McpServerRecord text = mcp_server_record_from_config_entry("", Json("x"));
  EXPECT_EQ(text.id, "mcp-root");
  EXPECT_TRUE(text.enabled);
  EXPECT_EQ(text.transport, "stdio");
  const McpServerRecord env = mcp_server_record_from_config_entry("e", Json::parse(R"({"env":{"A":"1","B":2}})"));
  EXPECT_EQ(env.env, (std::map<std::string, std::string>{{"A", "1"}}));
}

TEST(McpCapabilities, SummaryAndSlots) {
  McpCapabilitySnapshot snapshot;
  snapshot.connection_strategy = "persistent";
  snapshot.initialize_response = Json::parse(R"({"result":{}})");
  snapshot.tools_response = Json::parse(R"({"error":{"code":1}})");
  EXPECT_EQ(summarize_mcp_capabilities(snapshot, "Files"),
            "initialized Files (unknown) · tools 0 · resources 0 · templates 0 · persistent");
  store_capability_response(snapshot, "tools/call", Json(1));
  EXPECT_FALSE(cached_capability_response(snapshot, "tools/call"));
  store_capability_response(snapshot, "resources/list", Json::parse(R"({"result":{"resources":[1,2]}})"));
  EXPECT_EQ(cached_resource_count(snapshot), 2u);
}

}  // namespace
}  // namespace zarvo
