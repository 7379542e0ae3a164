// Recording the steps of MCP calls in a real store: one transcript record and
// one checkpoint per event, nothing without a session, and the session limit
// applied like every store change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app_state/session_files.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "records/chat_records.h"
#include "records/session_runtime_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/registry/tool_call_bookkeeping.h"

namespace zarvo {
namespace {

class McpEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(testing::add_chat_session(*state, "s1", std::nullopt));
  }
  // Every recorded event schedules a save; none may outlive the state.
  void TearDown() override { EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10))); }

  std::vector<SessionTranscriptRecord> transcripts() {
    return with_store(*state, [](const AppStore& store) { return store_list<SessionTranscriptRecord>(store); }).value();
  }
  std::vector<SessionCheckpointRecord> checkpoints() {
    return with_store(*state, [](const AppStore& store) { return store_list<SessionCheckpointRecord>(store); }).value();
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(McpEvents, EachEventIsOneTranscriptRecordAndOneCheckpoint) {
  struct Case {
    const char* event;
    bool success;
    const char* content;
  };
  const Case cases[] = {
      {"mcp.tool.start", true, "mcp__a__t ok mcp.tool.start"},
      {"mcp.tool.approval_required", false, "mcp__a__t blocked_or_failed mcp.tool.approval_required"},
  };
  size_t recorded = 0;
  for (const Case& c : cases) {
    McpToolEvent event;
    event.event_name = c.event;
    event.success = c.success;
    event.tool_name = "mcp__a__t";
    event.session_id = "s1";
    event.call_id = "call-1";
    event.payload = Json{{"arguments", {{"q", "x"}}}};
    ASSERT_TRUE(record_mcp_tool_event(*state, event).ok());
    ++recorded;
    const Json expected = {{"callId", "call-1"},
                           {"payload", {{"arguments", {{"q", "x"}}}}},
                           {"success", c.success},
                           {"toolName", "mcp__a__t"}};
    const auto records = transcripts();
    ASSERT_EQ(records.size(), recorded);
    EXPECT_EQ(records.back().session_id, "s1");
    EXPECT_EQ(records.back().record_type, c.event);
    EXPECT_EQ(records.back().role, "tool");
    EXPECT_EQ(records.back().content, c.content);
    EXPECT_EQ(records.back().payload, expected);
    const auto points = checkpoints();
    ASSERT_EQ(points.size(), recorded);
    EXPECT_EQ(points.back().checkpoint_type, c.event);
    EXPECT_EQ(points.back().summary, c.content);
    EXPECT_EQ(points.back().payload, expected);
    EXPECT_EQ(json_compact_text(points.back().payload).rfind("{\"callId\":", 0), 0u);
  }
  // The save the recording scheduled writes both steps to the session file.
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  auto entries = read_session_file(state->store_path, "s1");
  ASSERT_TRUE(entries.ok()) << entries.error();
  size_t stored_checkpoints = 0;
  for (const SessionFileEntry& entry : entries.value())
    stored_checkpoints += std::holds_alternative<SessionCheckpointRecord>(entry);
  EXPECT_EQ(stored_checkpoints, 2u);
}

TEST_F(McpEvents, AnEventWithoutASessionIsNotRecorded) {
  McpToolEvent event;
  event.event_name = "mcp.resource.start";
  event.tool_name = "read_mcp_resource";
  ASSERT_TRUE(record_mcp_tool_event(*state, event).ok());
  EXPECT_TRUE(transcripts().empty());
  EXPECT_TRUE(checkpoints().empty());
}

TEST_F(McpEvents, RecordingAppliesTheSessionLimit) {
  // 10,001 sessions: the oldest goes when the event is recorded.
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    auto& sessions = store_list<ChatSessionRecord>(store);
    sessions.clear();
    for (int i = 0; i <= 10000; ++i) {
      ChatSessionRecord session;
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%013d", 1000000 + i);
      session.id = "s" + std::to_string(i);
      session.created_at = session.updated_at = stamp;
      sessions.push_back(std::move(session));
    }
    return false;
  }));
  // Each session already has its file, as a loaded store's sessions do, so
  // the save the recording schedules writes only the changed ones.
  for (int i = 0; i <= 10000; ++i) {
    auto path = session_file_path(state->store_path, "s" + std::to_string(i));
    ASSERT_TRUE(path.ok());
    std::ofstream(path.value()) << "";
  }
  McpToolEvent event;
  event.event_name = "mcp.tool.end";
  event.success = true;
  event.tool_name = "mcp__a__t";
  event.session_id = "s10000";
  ASSERT_TRUE(record_mcp_tool_event(*state, event).ok());
  auto ids = with_store(*state, [](const AppStore& store) {
    std::vector<std::string> out;
    for (const auto& session : store_list<ChatSessionRecord>(store)) out.push_back(session.id);
    return out;
  });
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(ids.value().size(), 10000u);
  EXPECT_EQ(std::count(ids.value().begin(), ids.value().end(), "s0"), 0);
  EXPECT_EQ(transcripts().size(), 1u);
}

TEST(ToolFamiliesOfNames, FirstSeenFamiliesAppended) {
  EXPECT_EQ(tool_families_of_names({"Read", "List", "bash"}, {}), (std::vector<std::string>{"resource", "shell"}));
  EXPECT_EQ(tool_families_of_names({"Operate", " custom "}, {"shell"}),
            (std::vector<std::string>{"shell", "workflow", "custom"}));
}

}  // namespace
}  // namespace zarvo
