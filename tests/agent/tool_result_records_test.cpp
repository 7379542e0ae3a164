// Recording a turn's tool calls: the result record, transcript record and
// checkpoint of each recorder, the session a call without one is filed
// under, and the calls a run leaves open closed as aborted.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "agent/pending_tool_calls.h"
#include "agent/tool_result_recorders.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::ScopedRecordingSink;

struct Stored {
  std::vector<SessionToolResultRecord> results;
  std::vector<SessionTranscriptRecord> transcripts;
  std::vector<SessionCheckpointRecord> checkpoints;
};

Stored stored(const AppState& state) {
  auto copy = with_store(state, [](const AppStore& store) {
    return Stored{store.session_tool_results, store.session_transcript_records, store.session_checkpoints};
  });
  EXPECT_TRUE(copy.ok());
  return copy.ok() ? copy.value() : Stored{};
}

class ToolResultRecords : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
};

TEST_F(ToolResultRecords, CompletedCallOfATranslatedLegacyTool) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"runtimeId", "rt"}, {"sourceTaskId", ""}}));
  const Json arguments = {{"action", "  workspace.read "}, {"__compat", {{"from", "Read"}}}};
  ASSERT_TRUE(record_completed_tool_result(*state, std::string("s1"), "c1", "Read", "resource", "text", true, arguments,
                                           Json{{"ok", true}})
                  .ok());
  Stored s = stored(*state);
  ASSERT_EQ(s.results.size(), 1u);
  const SessionToolResultRecord& r = s.results[0];
  EXPECT_EQ(r.id.rfind("tool-result-", 0), 0u);
  EXPECT_EQ(r.session_id, "s1");
  EXPECT_EQ(r.runtime_id, std::optional<std::string>("rt"));
  EXPECT_EQ(r.parent_runtime_id, std::nullopt);
  EXPECT_EQ(r.source_task_id, std::optional<std::string>(""));
  EXPECT_EQ(r.tool_name, "resource");
  EXPECT_TRUE(r.success);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.result_text, std::optional<std::string>("text"));
  EXPECT_EQ(r.summary_text, std::optional<std::string>("resource succeeded"));
  EXPECT_EQ(r.prompt_text, std::nullopt);
  EXPECT_EQ(r.original_chars, std::nullopt);
  EXPECT_EQ(r.payload, (Json{{"action", "workspace.read"},
                             {"arguments", arguments},
                             {"compat", {{"from", "Read"}}},
                             {"requestedToolName", "Read"},
                             {"result", {{"ok", true}}}}));
  EXPECT_EQ(r.created_at, r.updated_at);
  ASSERT_EQ(s.transcripts.size(), 1u);
  EXPECT_EQ(s.transcripts[0].record_type, "tool.result");
  EXPECT_EQ(s.transcripts[0].role, "tool");
  EXPECT_EQ(s.transcripts[0].content, "text");
  EXPECT_EQ(s.transcripts[0].payload, (Json{{"callId", "c1"}, {"success", true}, {"toolName", "resource"}}));
  ASSERT_EQ(s.checkpoints.size(), 1u);
  EXPECT_EQ(s.checkpoints[0].checkpoint_type, "tool.call");
  EXPECT_EQ(s.checkpoints[0].summary, "tool resource completed");
  EXPECT_EQ(s.checkpoints[0].payload, (Json{{"callId", "c1"}}));
}

TEST_F(ToolResultRecords, FailedCallsKeepOnlyObjectErrorsAsStructured) {
  struct Case {
    const char* error_text;
    Json structured;
  };
  const Case cases[] = {
      {R"({"ok":false,"error":{"code":"ACTION_FAILED"}})", Json{{"ok", false}, {"error", {{"code", "ACTION_FAILED"}}}}},
      {"[1,2]", nullptr},
      {"42", nullptr},
      {"tool router not available", nullptr},
  };
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", std::nullopt));
  for (const Case& c : cases) {
    ASSERT_TRUE(record_failed_tool_result(*state, std::string("s1"), "c", "Read", "resource", c.error_text,
                                          Json::array({"not", "an object"}))
                    .ok());
    Stored s = stored(*state);
    const SessionToolResultRecord& r = s.results.back();
    EXPECT_FALSE(r.success) << c.error_text;
    EXPECT_EQ(r.tool_name, "resource");
    EXPECT_EQ(r.result_text, std::nullopt);
    EXPECT_EQ(r.summary_text, std::optional<std::string>(c.error_text));
    EXPECT_EQ(r.payload["structuredError"], c.structured) << c.error_text;
    EXPECT_EQ(r.payload["action"], nullptr);
    EXPECT_EQ(r.payload["compat"], nullptr);
    EXPECT_FALSE(r.payload.contains("result"));
    // A failure names the tool the model asked for.
    EXPECT_EQ(s.transcripts.back().payload, (Json{{"callId", "c"}, {"success", false}, {"toolName", "Read"}}));
    EXPECT_EQ(s.transcripts.back().content, c.error_text);
    EXPECT_EQ(s.checkpoints.back().summary, "tool Read failed");
    EXPECT_EQ(s.checkpoints.back().payload, (Json{{"callId", "c"}, {"error", c.error_text}}));
  }
}

TEST_F(ToolResultRecords, BlankActionIsNull) {
  ASSERT_TRUE(record_completed_tool_result(*state, std::string("s"), "c", "t", "t", "", false, Json{{"action", "  "}},
                                           Json(nullptr))
                  .ok());
  EXPECT_EQ(stored(*state).results[0].payload["action"], nullptr);
}

TEST_F(ToolResultRecords, CallsWithoutASessionGoToTheLatestSessionOrToolConfirmation) {
  ASSERT_TRUE(record_failed_tool_result(*state, std::nullopt, "c1", "t", "t", "x", Json::object()).ok());
  EXPECT_EQ(stored(*state).results.back().session_id, "tool-confirmation");
  EXPECT_EQ(stored(*state).checkpoints.back().session_id, "tool-confirmation");

  ASSERT_TRUE(testing::add_chat_session(*state, "older", std::nullopt));
  ASSERT_TRUE(testing::add_chat_session(*state, "newer", std::nullopt));
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                for (auto& session : store.chat_sessions) session.updated_at = session.id == "newer" ? "2000" : "1000";
                return true;
              }).ok());
  ASSERT_TRUE(
      record_completed_tool_result(*state, std::nullopt, "c2", "t", "t", "p", false, Json::object(), Json::object())
          .ok());
  EXPECT_EQ(stored(*state).results.back().session_id, "newer");
}

TEST_F(ToolResultRecords, SessionResultCountsCharactersAndWritesTheRecordAlone) {
  const std::string full = "\"" + std::string(1498, 'x') + "\"";
  ASSERT_TRUE(
      append_session_tool_result(*state, "preview", "s1", "c1", "Bash", "é€", full, false, Json{{"v", 1}}).ok());
  Stored s = stored(*state);
  ASSERT_EQ(s.results.size(), 1u);
  EXPECT_TRUE(s.transcripts.empty());
  EXPECT_TRUE(s.checkpoints.empty());
  const SessionToolResultRecord& r = s.results[0];
  EXPECT_EQ(r.original_chars, std::optional<int64_t>(1500));
  EXPECT_EQ(r.prompt_chars, std::optional<int64_t>(2));
  EXPECT_EQ(r.summary_text, std::optional<std::string>("preview"));
  EXPECT_EQ(r.result_text, std::optional<std::string>("é€"));
  EXPECT_EQ(r.payload, (Json{{"v", 1}}));
  EXPECT_TRUE(r.success);
}

TEST_F(ToolResultRecords, RecordsOfOneMillisecondKeepDistinctIds) {
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(append_session_tool_result(*state, "", "s", "c", "t", "", "", false, Json::object()).ok());
  Stored s = stored(*state);
  std::set<std::string> ids;
  for (const auto& r : s.results) ids.insert(r.id);
  EXPECT_EQ(ids.size(), 5u);
}

TEST_F(ToolResultRecords, PendingCallsAreClosedInOrderWhenAnExceptionUnwinds) {
  ScopedRecordingSink sink;
  try {
    PendingToolCalls pending(*state, std::string("s1"));
    pending.add("a", "Read");
    pending.add("b", "Bash");
    pending.add("a", "Other");  // already listed: ignored
    pending.add("done", "Write");
    pending.remove("done");
    throw std::runtime_error("the run is left early");
  } catch (const std::runtime_error&) {
  }
  std::vector<Json> ends;
  for (const auto& e : sink->named("runtime:event")) {
    Json envelope = e.payload();
    if (envelope["eventType"] == "runtime:tool-end") ends.push_back(envelope);
  }
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0]["payload"]["callId"], "a");
  EXPECT_EQ(ends[1]["payload"]["callId"], "b");
  EXPECT_EQ(ends[0]["sessionId"], "s1");

  Stored s = stored(*state);
  ASSERT_EQ(s.results.size(), 2u);
  EXPECT_EQ(s.results[0].tool_name, "Read");
  EXPECT_EQ(s.results[1].tool_name, "Bash");
  EXPECT_FALSE(s.results[0].success);
  EXPECT_EQ(s.results[0].summary_text, std::optional<std::string>(kToolCallAbortMessage));
  EXPECT_EQ(s.results[0].payload, (Json{{"aborted", true}, {"callId", "a"}, {"toolName", "Read"}}));
  ASSERT_EQ(s.transcripts.size(), 2u);
  EXPECT_EQ(s.transcripts[0].content, kToolCallAbortMessage);
  EXPECT_EQ(s.transcripts[0].payload,
            (Json{{"aborted", true}, {"callId", "a"}, {"success", false}, {"toolName", "Read"}}));
  ASSERT_EQ(s.checkpoints.size(), 2u);
  EXPECT_EQ(s.checkpoints[1].summary, "tool Bash aborted");
  EXPECT_EQ(s.checkpoints[1].payload,
            (Json{{"aborted", true}, {"callId", "b"}, {"error", kToolCallAbortMessage}, {"toolName", "Bash"}}));
}

TEST_F(ToolResultRecords, PendingCallsWithoutASessionOnlyEmitTheEndEvent) {
  ScopedRecordingSink sink;
  {
    PendingToolCalls pending(*state, std::nullopt);
    pending.add("a", "Read");
  }
  int ends = 0;
  for (const auto& e : sink->named("runtime:event"))
    if (e.payload()["eventType"] == "runtime:tool-end") ++ends;
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(stored(*state).results.empty());
}

TEST_F(ToolResultRecords, AFinishedRunClosesNothing) {
  ScopedRecordingSink sink;
  {
    PendingToolCalls pending(*state, std::string("s1"));
    pending.add("a", "Read");
    pending.remove("a");
  }
  EXPECT_TRUE(sink->named("runtime:event").empty());
  EXPECT_TRUE(stored(*state).results.empty());
}

}  // namespace
}  // namespace zarvo
