// Requests on one stdio connection that wait at the same time: whoever waits
// reads the server's output for all of them, so each gets its own answer
// when it comes (never after another's), the server's own requests and
// notifications are answered while a call waits, and a server that ends
// while calls wait ends every one of them with its exit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mcp/mcp_connection.h"

namespace zarvo {
namespace {

const std::string kServer = std::string(ZARVO_MCP_FIXTURES) + "/waiting_calls_server.mjs";
// Hang guards only: every answer here comes at once or on a release.
constexpr uint64_t kHeldMs = 15000;
constexpr uint64_t kQuickMs = 10000;

std::unique_ptr<McpConnection> open_waiting_server() {
  McpServerRecord record;
  record.id = "waiting";
  record.name = "waiting";
  record.enabled = true;
  record.transport = "stdio";
  record.command = "node";
  record.args = std::vector<std::string>{kServer};
  auto opened = open_mcp_stdio_connection(record);
  if (!opened.ok()) ADD_FAILURE() << opened.error();
  return opened.ok() ? std::move(opened).value() : nullptr;
}

Result<Json> call_tool(McpConnection& connection, const std::string& tool, uint64_t wait_ms, Json arguments = {}) {
  return connection.request("tools/call",
                            Json{{"name", tool}, {"arguments", arguments.is_null() ? Json::object() : arguments}},
                            McpDeadline::after(wait_ms));
}

std::string text_of(const Result<Json>& answer) {
  if (!answer.ok()) return "error: " + answer.error();
  const Json::json_pointer at("/result/content/0/text");
  return answer.value().contains(at) ? answer.value().at(at).get<std::string>() : json_compact_text(answer.value());
}

// Until the server holds the held call: from then on its caller waits.
bool wait_until_held(McpConnection& connection) {
  for (int i = 0; i < 2000; ++i) {
    const std::string count = text_of(call_tool(connection, "held-count", kQuickMs));
    if (count == "1") return true;
    if (count != "0") return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(McpWaitingCalls, AServerRequestAndANotificationWhileACallWaitsAreHandled) {
  auto connection = open_waiting_server();
  ASSERT_TRUE(connection);
  std::atomic<int> told{0};
  connection->on_tools_changed = [&told] { ++told; };
  // The server answers the call only once its own ping has been answered.
  EXPECT_EQ(text_of(call_tool(*connection, "ask-first", kQuickMs)), "asked first");
  EXPECT_TRUE(connection->tools_changed.load());
  EXPECT_EQ(told.load(), 1);
  EXPECT_EQ(text_of(call_tool(*connection, "echo", kQuickMs, {{"message", "after"}})), "Echo: after");
}

// A call whose answer waits for a release holds the reading; calls made
// meanwhile on other threads each return with their own answer while it
// still waits, and the release answers both the held call and itself.
TEST(McpWaitingCalls, CallsWaitingAtOnceEachReturnWithTheirOwnAnswer) {
  auto connection = open_waiting_server();
  ASSERT_TRUE(connection);
  std::atomic<bool> held_back{false};
  Result<Json> held = make_error("not answered");
  std::thread holder([&] {
    held = call_tool(*connection, "held", kHeldMs);
    held_back = true;
  });
  EXPECT_TRUE(wait_until_held(*connection));
  std::vector<std::thread> callers;
  std::vector<std::vector<std::string>> texts(4);
  for (size_t t = 0; t < texts.size(); ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string message = std::to_string(t) + "-" + std::to_string(i);
        texts[t].push_back(text_of(call_tool(*connection, "echo", kQuickMs, {{"message", message}})) + " / " + message);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (const auto& of_thread : texts) {
    ASSERT_EQ(of_thread.size(), 10u);
    for (const std::string& line : of_thread) {
      const std::string message = line.substr(line.rfind(" / ") + 3);
      EXPECT_EQ(line, "Echo: " + message + " / " + message);
    }
  }
  // Nothing answers the held call before the release.
  EXPECT_FALSE(held_back.load());
  EXPECT_EQ(text_of(call_tool(*connection, "release", kQuickMs)), "released");
  holder.join();
  EXPECT_EQ(text_of(held), "held done");
}

TEST(McpWaitingCalls, AServerEndingWhileCallsWaitEndsThemAll) {
  auto connection = open_waiting_server();
  ASSERT_TRUE(connection);
  Result<Json> held = make_error("not answered");
  std::thread holder([&] { held = call_tool(*connection, "held", kHeldMs); });
  EXPECT_TRUE(wait_until_held(*connection));
  const Result<Json> exited = call_tool(*connection, "exit", kQuickMs);
  holder.join();
  const std::string ended = "error: MCP server `waiting` exited (exit status: 4): waiting-calls server leaving";
  EXPECT_EQ(text_of(exited), ended);
  EXPECT_EQ(text_of(held), ended);
  EXPECT_EQ("error: " + connection->ended().value_or(""), ended);
  EXPECT_EQ(text_of(call_tool(*connection, "echo", kQuickMs)), ended);
}

}  // namespace
}  // namespace zarvo
