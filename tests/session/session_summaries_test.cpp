// Session summaries, snapshots and their views, and the session bridge's
// row and detail, over stores built in the test.
#include <gtest/gtest.h>

#include <limits>

#include "app_state/app_store.h"
#include "records/runtime_records.h"
#include "records/session_runtime_records.h"
#include "session/session_bridge_views.h"
#include "session/session_summaries.h"

namespace zarvo {
namespace {

ChatSessionRecord session(const std::string& id, std::optional<Json> metadata = std::nullopt,
                          const std::string& updated = "1700000000000") {
  ChatSessionRecord s;
  s.id = id;
  s.title = "T";
  s.created_at = "1700000000000";
  s.updated_at = updated;
  s.metadata = std::move(metadata);
  return s;
}

ChatMessageRecord message(const std::string& session_id, const std::string& role, const std::string& created) {
  ChatMessageRecord m;
  m.id = "m" + created;
  m.session_id = session_id;
  m.role = role;
  m.content = role + " " + created;
  m.created_at = created;
  return m;
}

SessionTranscriptFileMeta meta_with(int64_t messages, const std::string& updated = "",
                                    std::optional<std::string> model = std::nullopt) {
  SessionTranscriptFileMeta meta;
  meta.message_count = messages;
  meta.updated_at = updated;
  meta.model_name = std::move(model);
  return meta;
}

TEST(ParseTimeMillis, Cases) {
  const std::pair<std::string, int64_t> cases[] = {
      {"1700000000", 1700000000000},
      {" 1700000000123 ", 1700000000123},
      {"1000000000000", 1000000000000000},
      {"-5", -5000},
      {"0", 0},
      {"+7", 7000},
      {"", 0},
      {"  ", 0},
      {"-", 0},
      {"soon", 0},
      {"99999999999999999999", 0},
      {"-9223372036854775807", std::numeric_limits<int64_t>::min()},
      {"2023-11-14T22:13:20Z", 1700000000000},
      {"2023-11-14t22:13:20.5z", 1700000000500},
      {"2023-11-14 23:13:20+01:00", 1700000000000},
      {"2023-11-14_22:13:20Z", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_time_millis(text), expected) << text;
}

TEST(SessionSummary, PlainSessionWithoutMetadata) {
  AppStore store;
  store.chat_sessions = {session("session-1700000000000")};
  store.chat_messages = {message("session-1700000000000", "user", "1"),
                         message("session-1700000000000", "assistant", "2"),
                         message("session-1700000000000", "user", "3"),
                         message("session-1700000000000", "system", "4")};
  auto summary = build_session_summary(store, store.chat_sessions[0], std::nullopt);
  EXPECT_EQ(summary.message_count, 3);
  EXPECT_EQ(summary.provider, std::nullopt);
  EXPECT_EQ(summary.model, std::nullopt);
  EXPECT_FALSE(summary.context.has_value());
  EXPECT_EQ(summary.runtime_mode, "team");
  EXPECT_EQ(summary.summary, "user 1");
  const Json value = record_to_value(summary);
  EXPECT_TRUE(value["context"].is_null());
  EXPECT_TRUE(value["provider"].is_null());

  auto raised = build_session_summary(store, store.chat_sessions[0], meta_with(12));
  EXPECT_EQ(raised.message_count, 12);
  EXPECT_EQ(raised.transcript_count, 12);
}

TEST(SessionSummary, ModelProviderAndTimes) {
  AppStore store;
  store.chat_sessions = {session("s1", Json{{"model", ""}, {"modelName", "meta-model"}, {"provider", " p "}})};
  auto blank_model = build_session_summary(store, store.chat_sessions[0], meta_with(0, "", "file-model"));
  EXPECT_EQ(blank_model.model, "file-model");
  EXPECT_EQ(blank_model.provider, "p");
  EXPECT_EQ(build_session_summary(store, store.chat_sessions[0], std::nullopt).model, std::nullopt);

  // A count of seconds one second later wins as written; the same instant keeps the session's text.
  EXPECT_EQ(build_session_summary(store, store.chat_sessions[0], meta_with(0, "1700000001")).chat_session.updated_at,
            "1700000001");
  EXPECT_EQ(build_session_summary(store, store.chat_sessions[0], meta_with(0, "1700000000")).chat_session.updated_at,
            "1700000000000");
  EXPECT_EQ(build_session_summary(store, store.chat_sessions[0], meta_with(0, "2023-11-14T23:13:20+01:00"))
                .chat_session.updated_at,
            "1700000000000");
}

TEST(SessionSummary, ContextBinding) {
  AppStore store;
  store.chat_sessions = {
      session("context-session:advisor-discussion:adv-1"), session("session-1", Json{{"contextType", "chat"}}),
      session("session-2", Json{{"contextType", "chat"}, {"isContextBound", true}, {"initialContext", "  go  "}})};
  auto bound = build_session_summary(store, store.chat_sessions[0], std::nullopt).context;
  ASSERT_TRUE(bound.has_value());
  EXPECT_EQ(bound->context_type, "advisor-discussion");
  EXPECT_EQ(bound->context_id, "adv-1");
  EXPECT_TRUE(bound->is_context_bound);
  auto chat = build_session_summary(store, store.chat_sessions[1], std::nullopt).context;
  ASSERT_TRUE(chat.has_value());
  EXPECT_FALSE(chat->is_context_bound);
  auto told = build_session_summary(store, store.chat_sessions[2], std::nullopt).context;
  EXPECT_TRUE(told->is_context_bound);
  EXPECT_EQ(told->initial_context, "go");
}

TEST(SessionViews, RecordsInTimeOrderAndUnknownIds) {
  AppStore store;
  store.chat_sessions = {session("s1")};
  for (auto [id, at] : {std::pair{"a", 5}, std::pair{"b", 3}, std::pair{"c", 3}}) {
    SessionTranscriptRecord r;
    r.id = id;
    r.session_id = "s1";
    r.created_at = at;
    store.session_transcript_records.push_back(r);
  }
  const Json view = session_summary_json(store, "s1", std::nullopt);
  ASSERT_EQ(view["transcript"].size(), 3u);
  EXPECT_EQ(view["transcript"][0]["id"], "b");
  EXPECT_EQ(view["transcript"][1]["id"], "c");
  EXPECT_EQ(view["transcript"][2]["id"], "a");
  EXPECT_EQ(view["session"]["transcriptCount"], 3);
  EXPECT_EQ(view["contextBinding"], nullptr);
  EXPECT_TRUE(session_summary_json(store, "nope", std::nullopt).is_null());
  EXPECT_TRUE(session_detail_json(store, "nope", std::nullopt, std::nullopt).is_null());

  for (int i = 0; i < 12; ++i)
    store.chat_messages.push_back(message("s1", i % 2 ? "assistant" : "user", std::to_string(10 + i)));
  const Json detail = session_detail_json(store, "s1", std::nullopt, std::nullopt);
  ASSERT_TRUE(detail["resumeMessages"].is_array());
  EXPECT_LE(detail["resumeMessages"].size(), 8u);
  EXPECT_EQ(detail["resumeMessages"].back()["content"], "assistant 21");
  EXPECT_EQ(detail["messageCount"], 12);
  EXPECT_TRUE(detail["lastCheckpoint"].is_null());
  const std::vector<Json> given{Json{{"role", "user"}, {"content", "x"}}};
  EXPECT_EQ(session_detail_json(store, "s1", std::nullopt, given)["resumeMessages"], Json(given));

  const Json listed = describe_chat_session(store, store.chat_sessions[0], std::nullopt);
  EXPECT_EQ(listed["id"], "s1");
  EXPECT_EQ(listed["messageCount"], 12);
  EXPECT_EQ(listed["transcriptCount"], 3);
  EXPECT_TRUE(listed["context"].is_null());
  EXPECT_EQ(listed["chatSession"]["title"], "T");
}

RuntimeTask task(const std::string& id, std::optional<std::string> owner) {
  RuntimeTask t;
  t.id = id;
  t.owner_session_id = std::move(owner);
  return t;
}

TEST(SessionBridge, RowsAndDetail) {
  AppStore store;
  store.chat_sessions = {session("s1", Json{{"k", 1}}), session("s2", std::nullopt, " 1700000000000 "),
                         session("s3", std::nullopt, "2023-11-14T22:13:20Z")};
  store.runtime_tasks = {task("t1", "s1"), task("t2", std::nullopt), task("t3", "s1"), task("t4", "s2")};

  const Json row = bridge_session_entry(store, store.chat_sessions[0], std::nullopt);
  EXPECT_EQ(row["updatedAt"], 1700000000000);
  EXPECT_EQ(row["createdAt"], 1700000000000);
  EXPECT_EQ(row["contextType"], "chat");
  EXPECT_EQ(row["runtimeMode"], "team");
  EXPECT_EQ(row["ownerTaskCount"], 2);
  EXPECT_EQ(row["backgroundTaskCount"], 0);
  EXPECT_EQ(row["isBackgroundSession"], true);
  EXPECT_TRUE(row["provider"].is_null());
  EXPECT_FALSE(row.contains("metadata"));
  EXPECT_EQ(bridge_session_entry(store, store.chat_sessions[1], std::nullopt)["updatedAt"], 0);
  EXPECT_EQ(bridge_session_entry(store, store.chat_sessions[2], std::nullopt)["updatedAt"], 0);

  const std::vector<Json> background{Json{{"id", "b1"}}, Json{{"id", "b2"}}, Json{{"id", "b3"}}};
  const Json detail = bridge_session_detail(store, "s1", background, std::nullopt);
  EXPECT_EQ(detail["session"]["ownerTaskCount"], 2);
  EXPECT_EQ(detail["session"]["backgroundTaskCount"], 3);
  EXPECT_EQ(detail["session"]["metadata"], (Json{{"k", 1}}));
  ASSERT_EQ(detail["tasks"].size(), 2u);
  EXPECT_EQ(detail["tasks"][0]["id"], "t1");
  EXPECT_EQ(detail["tasks"][1]["id"], "t3");
  EXPECT_EQ(detail["backgroundTasks"], Json(background));
  EXPECT_EQ(detail["permissionRequests"], Json::array());
  EXPECT_EQ(detail["snapshot"]["session"]["chatSession"]["id"], "s1");
  EXPECT_TRUE(detail["snapshot"]["contextRecord"].is_null());
  EXPECT_TRUE(bridge_session_detail(store, "s2", {}, std::nullopt)["session"]["metadata"].is_null());
  EXPECT_TRUE(bridge_session_detail(store, "none", background, std::nullopt).is_null());
}

}  // namespace
}  // namespace zarvo
