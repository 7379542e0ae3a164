// A session's runtime records: their written and read forms, the appenders
// with the session's lineage, the session family and the three listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "json/json_reader.h"
#include "records/session_runtime_records.h"
#include "session/session_checkpoints.h"
#include "session/session_queries.h"

namespace zarvo {
namespace {

ChatSessionRecord session_with(const std::string& id, Json metadata) {
  ChatSessionRecord s;
  s.id = id;
  s.title = id;
  s.created_at = s.updated_at = "1";
  if (!metadata.is_null()) s.metadata = std::move(metadata);
  return s;
}

SessionTranscriptRecord transcript(const std::string& session_id, int64_t created_at, std::string id = "") {
  SessionTranscriptRecord r;
  r.id = id.empty() ? "transcript-" + std::to_string(created_at) : id;
  r.session_id = session_id;
  r.record_type = "message";
  r.role = "user";
  r.content = "c" + std::to_string(created_at);
  r.created_at = created_at;
  return r;
}

std::vector<int64_t> created_ats(const Json& list) {
  std::vector<int64_t> out;
  for (const Json& r : list) out.push_back(r.at("createdAt").get<int64_t>());
  return out;
}

std::vector<std::string> contents(const Json& list, const char* key) {
  std::vector<std::string> out;
  for (const Json& r : list) out.push_back(r.at(key).get<std::string>());
  return out;
}

TEST(SessionRecordForms, ReadersAndWriters) {
  // Transcript records: every key but payload is required, by name and by
  // position; createdAt is a JSON integer only.
  struct Case {
    const char* text;
    const char* error;  // part of the error text, "" for success
  };
  const Case transcript_cases[] = {
      {R"({"id":"t","sessionId":"s","recordType":"message","role":"user","content":"x","payload":null,"createdAt":-3})",
       ""},
      {R"({"id":"t","sessionId":"s","recordType":"message","content":"x","createdAt":1})", "missing field `role`"},
      {R"({"id":"t","sessionId":"s","recordType":"message","role":"user","content":"x","createdAt":12.0})",
       "invalid type: floating point `12.0`, expected i64"},
      {R"({"id":"t","sessionId":"s","recordType":"message","role":"user","content":"x","createdAt":1e3})",
       "expected i64"},
      {R"({"id":"t","sessionId":"s","recordType":"message","role":"user","content":"x","createdAt":"5"})",
       "invalid type: string \"5\", expected i64"},
      {R"({"id":"t","id":"u","sessionId":"s","recordType":"m","role":"user","content":"x","createdAt":1})",
       "duplicate field `id`"},
      {R"(["t","s","message","user","x",null,7])", ""},
      {R"(["t","s","message","user","x",null])", "struct SessionTranscriptRecord with 7 elements"},
  };
  for (const Case& c : transcript_cases) {
    auto read = read_record_text<SessionTranscriptRecord>(c.text);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(read.ok()) << c.text << ": " << (read.ok() ? "" : read.error());
    } else {
      ASSERT_FALSE(read.ok()) << c.text;
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
    }
  }
  auto negative = read_record_text<SessionTranscriptRecord>(transcript_cases[0].text);
  ASSERT_TRUE(negative.ok());
  EXPECT_EQ(negative.value().created_at, -3);
  EXPECT_TRUE(negative.value().payload.is_null());
  EXPECT_EQ(record_to_value(negative.value()).at("payload"), Json(nullptr));

  // Checkpoints and tool results: {} reads as all defaults and is written back
  // with every key, the unset ones null.
  auto checkpoint = read_record_text<SessionCheckpointRecord>("{}");
  ASSERT_TRUE(checkpoint.ok());
  EXPECT_EQ(checkpoint.value(), SessionCheckpointRecord{});
  Json written = record_to_value(checkpoint.value());
  EXPECT_EQ(written.size(), 9u);
  EXPECT_TRUE(written.at("runtimeId").is_null());
  EXPECT_EQ(written.at("createdAt"), Json(0));

  auto tool = read_record_text<SessionToolResultRecord>("{}");
  ASSERT_TRUE(tool.ok());
  Json tool_written = record_to_value(tool.value());
  EXPECT_EQ(tool_written.size(), 18u);
  size_t nulls = 0;
  for (const auto& [key, value] : tool_written.items()) nulls += value.is_null();
  EXPECT_EQ(nulls, 10u);

  const Case tool_cases[] = {
      {R"({"success":null})", "success"},
      {R"({"createdAt":"5"})", "invalid type: string \"5\", expected i64"},
      {R"({"createdAt":12.0})", "invalid type: floating point `12.0`, expected i64"},
      {R"({"session_id":"x","extra":1})", ""},
      {R"(["a","b"])", ""},
      {R"(["a","b","c","d","e","f","g",null,false,null,null,null,null,null,false,null,0,0,1])", "19"},
  };
  for (const Case& c : tool_cases) {
    auto read = read_record_text<SessionToolResultRecord>(c.text);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(read.ok()) << c.text;
    } else {
      EXPECT_FALSE(read.ok()) << c.text;
    }
  }
  auto pair = read_record_text<SessionToolResultRecord>(R"(["a","b"])");
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(pair.value().id, "a");
  EXPECT_EQ(pair.value().session_id, "b");
  auto snake = read_record_text<SessionToolResultRecord>(R"({"session_id":"x"})");
  ASSERT_TRUE(snake.ok());
  EXPECT_EQ(snake.value().session_id, "");
}

TEST(SessionRuntimeLineage, ComesFromTheFirstMatchingSessionsTextMembers) {
  std::vector<ChatSessionRecord> sessions = {
      session_with("s", Json{{"runtimeId", 42}, {"parentRuntimeId", ""}, {"sourceTaskId", "task"}}),
      session_with("s", Json{{"runtimeId", "second"}}),
      session_with("plain", Json("not an object")),
  };
  SessionRuntimeLineage lineage = session_runtime_lineage(sessions, "s");
  EXPECT_EQ(lineage.runtime_id, std::nullopt);
  EXPECT_EQ(lineage.parent_runtime_id, "");
  EXPECT_EQ(lineage.source_task_id, "task");
  EXPECT_EQ(session_runtime_lineage(sessions, "plain"), SessionRuntimeLineage{});
  EXPECT_EQ(session_runtime_lineage(sessions, "S"), SessionRuntimeLineage{});
}

TEST(SessionAppenders, RecordsCarryLineageDistinctIdsAndIntegerTimes) {
  AppStore store;
  store.chat_sessions.push_back(session_with("s", Json{{"runtimeId", "rt"}}));
  append_session_checkpoint(store, "s", "tool.call", "tool x completed", Json{{"b", 1}, {"a", 2}});
  append_session_checkpoint(store, "nobody", "tool.call", "same millisecond", nullptr);
  append_session_transcript_record(store, "s", "tool.result", "tool", "text", nullptr);
  ASSERT_EQ(store.session_checkpoints.size(), 2u);
  const SessionCheckpointRecord& first = store.session_checkpoints[0];
  EXPECT_EQ(first.runtime_id, "rt");
  EXPECT_EQ(first.id.rfind("checkpoint-", 0), 0u);
  EXPECT_GT(first.created_at, 0);
  // A session nobody has still gets its checkpoint, with null lineage.
  EXPECT_EQ(store.session_checkpoints[1].runtime_id, std::nullopt);
  // Records made back to back never share an id, so a save that drops
  // repeated records cannot mistake one for the other.
  EXPECT_NE(store.session_checkpoints[0].id, store.session_checkpoints[1].id);
  std::string line = record_entry_text(store.session_transcript_records[0]);
  EXPECT_NE(line.find("\"payload\":null"), std::string::npos) << line;
  EXPECT_NE(line.find("\"createdAt\":" + std::to_string(store.session_transcript_records[0].created_at)),
            std::string::npos)
      << line;
}

TEST(SessionFamily, DirectChildrenOnlyInStoreOrder) {
  std::vector<ChatSessionRecord> sessions = {
      session_with("B", Json{{"parentSessionId", "A"}}),
      session_with("D", Json{{"parentSessionId", "B"}}),
      session_with("A", nullptr),
      session_with("C", Json{{"parentSessionId", "A"}}),
      session_with("N", Json{{"parentSessionId", 42}}),
      session_with("a-child", Json{{"parentSessionId", "a"}}),
  };
  EXPECT_EQ(session_family_ids(sessions, "A", false), (std::vector<std::string>{"A"}));
  EXPECT_EQ(session_family_ids(sessions, "A", true), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(session_family_ids(sessions, "missing", true), (std::vector<std::string>{"missing"}));
}

TEST(SessionListings, StableOrderNewestLimitAndFamily) {
  AppStore store;
  store.chat_sessions.push_back(session_with("parent", nullptr));
  store.chat_sessions.push_back(session_with("child", Json{{"parentSessionId", "parent"}}));
  store.chat_sessions.push_back(session_with("grandchild", Json{{"parentSessionId", "child"}}));
  for (int64_t t : {5, 1, 3, 10, 2, 4, 6, 8, 7, 9}) store.session_transcript_records.push_back(transcript("parent", t));
  // Two records with one time keep their append order.
  store.session_transcript_records.push_back(transcript("parent", 3, "second-three"));
  store.session_transcript_records.push_back(transcript("child", 11));
  store.session_transcript_records.push_back(transcript("grandchild", 12));
  store.session_transcript_records.push_back(transcript("Parent", 13));

  struct Case {
    bool children;
    std::optional<uint64_t> limit;
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {false, 3, {8, 9, 10}},
      {false, 0, {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10}},
      {false, 11, {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10}},
      {false, 100, {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10}},
      {false, std::nullopt, {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10}},
      {true, 2, {10, 11}},
  };
  for (const Case& c : cases) {
    Json list = list_session_transcript_records(store, "parent", c.children, c.limit);
    EXPECT_EQ(created_ats(list), c.want) << c.children << " " << c.limit.value_or(999);
  }
  Json all = list_session_transcript_records(store, "parent", false, std::nullopt);
  EXPECT_EQ(all[2].at("id"), "transcript-3");
  EXPECT_EQ(all[3].at("id"), "second-three");
  EXPECT_EQ(list_session_transcript_records(store, "", true, std::nullopt), Json::array());
}

TEST(SessionListings, RuntimeFilterNeedsAnExactRuntimeId) {
  AppStore store;
  auto checkpoint = [](const char* id, std::optional<std::string> runtime, int64_t t) {
    SessionCheckpointRecord r;
    r.id = id;
    r.session_id = "s";
    r.runtime_id = std::move(runtime);
    r.created_at = t;
    return r;
  };
  store.session_checkpoints = {checkpoint("none", std::nullopt, 1), checkpoint("match", "rt-1", 2),
                               checkpoint("case", "RT-1", 3), checkpoint("other", "rt-2", 4)};
  SessionToolResultRecord tool;
  tool.session_id = "s";
  tool.runtime_id = "rt-1";
  store.session_tool_results = {tool, SessionToolResultRecord{.session_id = "s"}};

  EXPECT_EQ(contents(list_session_checkpoints(store, "s", false, std::string("rt-1"), std::nullopt), "id"),
            (std::vector<std::string>{"match"}));
  EXPECT_EQ(list_session_checkpoints(store, "s", false, std::nullopt, std::nullopt).size(), 4u);
  EXPECT_EQ(list_session_tool_results(store, "s", false, std::string("rt-1"), std::nullopt).size(), 1u);
  Json tools = list_session_tool_results(store, "s", false, std::nullopt, 0);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].size(), 18u);
}

TEST(SessionListings, ToolResultsLimitKeepsTheNewestInOrder) {
  AppStore store;
  for (int64_t t : {5, 1, 3, 3, 9}) {
    SessionToolResultRecord r;
    r.id = "tool-result-" + std::to_string(store.session_tool_results.size());
    r.session_id = "s";
    r.created_at = t;
    store.session_tool_results.push_back(r);
  }
  EXPECT_EQ(created_ats(list_session_tool_results(store, "s", false, std::nullopt, 2)), (std::vector<int64_t>{5, 9}));
  Json all = list_session_tool_results(store, "s", false, std::nullopt, 7);
  EXPECT_EQ(created_ats(all), (std::vector<int64_t>{1, 3, 3, 5, 9}));
  EXPECT_EQ(all[1].at("id"), "tool-result-2");
  EXPECT_EQ(all[2].at("id"), "tool-result-3");
}

TEST(RouteCheckpoints, BlankSummaryAndOptionalOrchestration) {
  struct Case {
    std::string summary;
    std::optional<Json> orchestration;
    std::vector<std::string> types;
    std::string stored_summary;
  };
  const Case cases[] = {
      {" \u3000\t", std::nullopt, {"runtime.route"}, "runtime route"},
      {"  why  ", std::nullopt, {"runtime.route"}, "  why  "},
      {"why", Json{{"ran", true}}, {"runtime.route", "runtime.orchestration"}, "why"},
  };
  for (const Case& c : cases) {
    AppStore store;
    append_route_checkpoint(store, "s", c.summary, Json{{"route", "r"}}, c.orchestration);
    auto entries = runtime_query_checkpoint_entries(c.summary, Json{{"route", "r"}}, c.orchestration);
    ASSERT_EQ(store.session_checkpoints.size(), c.types.size());
    ASSERT_EQ(entries.size(), c.types.size());
    for (size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(store.session_checkpoints[i].checkpoint_type, c.types[i]);
      EXPECT_EQ(entries[i].checkpoint_type, c.types[i]);
      EXPECT_EQ(store.session_checkpoints[i].summary, entries[i].summary);
      EXPECT_EQ(store.session_checkpoints[i].payload, entries[i].payload);
    }
    EXPECT_EQ(store.session_checkpoints[0].summary, c.stored_summary);
    if (c.orchestration) {
      EXPECT_EQ(entries[1].summary, "subagent orchestration completed");
      EXPECT_EQ(entries[1].payload, *c.orchestration);
    }
  }
}

}  // namespace
}  // namespace zarvo
