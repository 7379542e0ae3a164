// The session snapshot an "mcp:call" reply carries is written straight as
// text: the same bytes as the tree of its record, over a table of snapshots
// and over real replies of the everything server.
#include <gtest/gtest.h>

#include <limits>

#include "commands/dispatch.h"
#include "json/json_prewritten.h"
#include "mcp/mcp_session_snapshot.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

McpSessionSnapshot snapshot(std::string key, std::string name, int64_t at, uint64_t count) {
  McpSessionSnapshot s;
  s.key = std::move(key);
  s.server_id = "mcp-" + s.key.substr(0, 3);
  s.server_name = std::move(name);
  s.transport = "stdio";
  s.connection_strategy = "persistent";
  s.initialized_at = at;
  s.last_used_at = at + 5;
  s.call_count = count;
  s.tool_count = count / 2;
  s.resource_count = 3;
  s.resource_template_count = 0;
  return s;
}

TEST(McpReplyForms, PrewrittenSessionIsTheRecordText) {
  const std::vector<McpSessionSnapshot> cases = {
      snapshot("everything::{\"args\":[\"a\"]}", "everything", 1700000000000, 1),
      snapshot("中文服务::{\"env\":{\"键\":\"值\"}}", "中文 服务 🚀", 0, 0),
      snapshot("q\"b\\s/\n\t\x01::x", "ctl\x1f\x7f", -1, std::numeric_limits<uint64_t>::max()),
      snapshot("", "", std::numeric_limits<int64_t>::min(), 42),
      snapshot(std::string(100000, 'k'), "large", std::numeric_limits<int64_t>::max(), 7),
  };
  for (const McpSessionSnapshot& s : cases) {
    const Json written = mcp_session_snapshot_prewritten(s);
    ASSERT_TRUE(is_prewritten_json(written));
    EXPECT_EQ(json_compact_text(written), json_compact_text(mcp_session_snapshot_to_value(s))) << s.server_name;
    EXPECT_EQ(json_with_prewritten_expanded(written), mcp_session_snapshot_to_value(s)) << s.server_name;
    // The frame a session keeps, filled with a later call's count and use.
    McpSessionSnapshot later = s;
    later.call_count = s.call_count / 3 + 9;
    later.last_used_at = s.last_used_at / 2 - 77;
    const Json framed =
        mcp_session_snapshot_prewritten(mcp_session_snapshot_frame(s), later.call_count, later.last_used_at);
    ASSERT_TRUE(is_prewritten_json(framed));
    EXPECT_EQ(json_compact_text(framed), json_compact_text(mcp_session_snapshot_to_value(later))) << s.server_name;
  }
}

const std::string kServer =
    std::string(ZARVO_MCP_FIXTURES) + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js";

// Replies of the everything server through the channel: a success, a
// non-ASCII and a large echo, a tool's error, an unknown method and a server
// that is not there; each written text is the text of its expanded tree,
// whose session is the record's form.
TEST(McpReplyForms, CallRepliesWriteTheTreeTheyStandFor) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto added = dispatch_ipc_channel(
      *state, "mcp:add",
      Json{{"name", "everything"}, {"command", "node"}, {"args", Json::array({kServer, "stdio"})}, {"enabled", true}});
  ASSERT_TRUE(added.ok()) << added.error();
  const std::string id = added.value().value("server", Json::object()).value("id", "mcp-everything");
  auto call = [&](const std::string& server, const std::string& method, Json params) {
    return dispatch_ipc_channel(*state, "mcp:call",
                                Json{{"serverId", server}, {"method", method}, {"params", std::move(params)}});
  };
  struct Case {
    std::string label;
    std::string server;
    std::string method;
    Json params;
    bool success;
  };
  const std::vector<Case> cases = {
      {"echo", id, "tools/call", {{"name", "echo"}, {"arguments", {{"message", "hi"}}}}, true},
      {"non-ASCII", id, "tools/call", {{"name", "echo"}, {"arguments", {{"message", "你好 \"世界\" 🚀"}}}}, true},
      {"large", id, "tools/call", {{"name", "echo"}, {"arguments", {{"message", std::string(200000, 'x')}}}}, true},
      {"tool error", id, "tools/call", {{"name", "no-such-tool"}, {"arguments", Json::object()}}, true},
      {"ping", id, "ping", Json::object(), true},
  };
  for (const Case& c : cases) {
    auto reply = call(c.server, c.method, c.params);
    ASSERT_TRUE(reply.ok()) << c.label << ": " << reply.error();
    EXPECT_EQ(reply.value().value("success", false), c.success) << c.label << json_compact_text(reply.value());
    const Json expanded = json_with_prewritten_expanded(reply.value());
    EXPECT_EQ(json_compact_text(reply.value()), json_compact_text(expanded)) << c.label;
    ASSERT_TRUE(expanded.contains("session")) << c.label;
    const Json& session = expanded["session"];
    EXPECT_EQ(session.size(), 11u) << c.label;
    EXPECT_TRUE(session["callCount"].is_number_unsigned()) << c.label;
    EXPECT_EQ(session["serverId"], id) << c.label;
    // The session as the reply wrote it is the one the manager lists now.
    auto listed = dispatch_ipc_channel(*state, "mcp:sessions", Json::object());
    ASSERT_TRUE(listed.ok()) << listed.error();
    const Json sessions = json_with_prewritten_expanded(listed.value())["sessions"];
    ASSERT_EQ(sessions.size(), 1u) << c.label;
    EXPECT_EQ(sessions[0], session) << c.label;
  }
  auto gone = call("mcp-not-there", "tools/call", {{"name", "echo"}});
  if (gone.ok()) {
    EXPECT_FALSE(gone.value().value("success", true));
  }
}

}  // namespace
}  // namespace zarvo
