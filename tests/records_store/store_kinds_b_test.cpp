// Written forms and readers of the chat, wander, memory, assistant, knowledge,
// advisor video, archive and cache records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "records/advisor_video_record.h"
#include "records/archive_records.h"
#include "records/assistant_state_record.h"
#include "records/cache_records.h"
#include "records/chat_records.h"
#include "records/knowledge_records.h"
#include "records/memory_records.h"
#include "records/wander_record.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

// The reader's error for `text`, or "<ok>" when it reads.
template <class R>
std::string read_error(std::string_view text) {
  auto r = read_record_text<R>(text);
  return r.ok() ? std::string("<ok>") : r.error();
}

template <class R>
std::string value_error(std::string_view text) {
  auto r = read_record_value<R>(Json::parse(text));
  return r.ok() ? std::string("<ok>") : r.error();
}

size_t count_of(const std::string& text, std::string_view piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// The keys of a value form in the order they are written out.
std::string written_keys(const Json& value) {
  std::string keys;
  Json parsed = Json::parse(json_compact_text(value));
  for (auto it = parsed.begin(); it != parsed.end(); ++it) keys += (keys.empty() ? "" : ",") + it.key();
  return keys;
}

// ---------------------------------------------------------------------------
// Chat sessions and messages

ChatMessageRecord plain_message() {
  ChatMessageRecord m;
  m.id = "message-1";
  m.session_id = "session-1";
  m.role = "user";
  m.content = "你好 \"x\"";
  m.created_at = "1700000000000";
  return m;
}

TEST(ChatRecords, MessageWithoutOptionalsHasFiveMembersInEveryForm) {
  ChatMessageRecord m = plain_message();
  EXPECT_EQ(record_text(m),
            "{\n  \"id\": \"message-1\",\n  \"sessionId\": \"session-1\",\n  \"role\": \"user\",\n"
            "  \"content\": \"你好 \\\"x\\\"\",\n  \"createdAt\": \"1700000000000\"\n}");
  EXPECT_EQ(
      record_entry_text(m),
      R"({"type":"message","id":"message-1","sessionId":"session-1","role":"user","content":"你好 \"x\"","createdAt":"1700000000000"})");
  EXPECT_EQ(written_keys(record_to_value(m)), "content,createdAt,id,role,sessionId");

  // The session-file line reads back as the plain record, its tag skipped.
  auto line = read_record_text<ChatMessageRecord>(record_entry_text(m));
  ASSERT_TRUE(line.ok()) << line.error();
  EXPECT_EQ(*line, m);
  auto parsed = read_record_value<ChatMessageRecord>(Json::parse(record_entry_text(m)));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(*parsed, m);
}

TEST(ChatRecords, MessageOmitsOnlyUnsetMembers) {
  ChatMessageRecord m = plain_message();
  m.metadata = Json(nullptr);  // set, to the JSON null
  m.attachment = Json::parse(R"({"z":1,"a":[true]})");
  EXPECT_EQ(
      record_entry_text(m),
      R"({"type":"message","id":"message-1","sessionId":"session-1","role":"user","content":"你好 \"x\"","attachment":{"a":[true],"z":1},"metadata":null,"createdAt":"1700000000000"})");

  // A null read is unset, and so is left out when written again.
  auto back = read_record_text<ChatMessageRecord>(
      R"({"id":"m","sessionId":"s","role":"user","content":"c","displayContent":null,"attachment":null,"metadata":null,"createdAt":"1"})");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_FALSE(back->display_content.has_value());
  EXPECT_FALSE(back->attachment.has_value());
  EXPECT_FALSE(back->metadata.has_value());
  EXPECT_EQ(record_entry_text(*back),
            R"({"type":"message","id":"m","sessionId":"s","role":"user","content":"c","createdAt":"1"})");
}

TEST(ChatRecords, SessionDefaultsAndOmissions) {
  auto s = read_record_text<ChatSessionRecord>(R"({"id":"session-1","title":"标题","createdAt":"1","updatedAt":"2"})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_FALSE(s->starred);
  EXPECT_FALSE(s->archived);
  EXPECT_FALSE(s->metadata || s->deleted_at || s->archived_at);
  EXPECT_EQ(record_text(*s),
            "{\n  \"id\": \"session-1\",\n  \"title\": \"标题\",\n  \"createdAt\": \"1\",\n  \"updatedAt\": \"2\",\n"
            "  \"metadata\": null,\n  \"starred\": false,\n  \"archived\": false\n}");
  EXPECT_EQ(
      record_entry_text(*s),
      R"({"type":"session","id":"session-1","title":"标题","createdAt":"1","updatedAt":"2","metadata":null,"starred":false,"archived":false})");
}

TEST(ChatRecords, SessionWithEveryMemberSet) {
  ChatSessionRecord s;
  s.id = "session-9";
  s.title = "t";
  s.created_at = "1";
  s.updated_at = "2";
  s.metadata = Json::parse(R"({"contextType":"manuscript","nested":[{"b":[1,2.5,{"c":null}]},[]]})");
  s.deleted_at = -3;
  s.starred = true;
  s.archived = true;
  s.archived_at = 1700000000123;
  EXPECT_EQ(written_keys(record_to_value(s)),
            "archived,archivedAt,createdAt,deletedAt,id,metadata,starred,title,updatedAt");
  // Integer times stay integers in the entry form.
  EXPECT_NE(record_entry_text(s).find(R"("deletedAt":-3,"starred":true,"archived":true,"archivedAt":1700000000123})"),
            std::string::npos);
  for (const std::string& text : {record_text(s), record_entry_text(s)}) {
    auto back = read_record_text<ChatSessionRecord>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, s);
  }
  auto from_value = read_record_value<ChatSessionRecord>(record_to_value(s));
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, s);
}

// ---------------------------------------------------------------------------
// Reader rules, one table for the required-field kinds.

struct ReaderCase {
  std::string (*read)(std::string_view);
  const char* text;
  const char* expected;  // "<ok>" or the start of the error
};

void check_cases(const std::vector<ReaderCase>& cases) {
  for (const auto& c : cases) {
    std::string got = c.read(c.text);
    EXPECT_EQ(got.substr(0, std::string_view(c.expected).size()), c.expected) << c.text << "\n  -> " << got;
    if (std::string_view(c.expected) == "<ok>") {
      EXPECT_EQ(got, "<ok>") << c.text;
    }
  }
}

TEST(StoreKindReaders, ChatKinds) {
  check_cases({
      {read_error<ChatMessageRecord>, R"({"id":"m","session_id":"s","role":"r","content":"c","createdAt":"1"})",
       "missing field `sessionId`"},
      {read_error<ChatMessageRecord>, R"({"id":"m","id":"m","sessionId":"s"})",
       "duplicate field `id` at line 1 column"},
      {read_error<ChatMessageRecord>, R"(["m","s","r","c",null,null,null,"1"])", "<ok>"},
      // `metadata` takes the text, so `createdAt` is the one missing.
      {read_error<ChatMessageRecord>, R"(["m","s","r","c",null,null,"1"])",
       "invalid length 7, expected struct ChatMessageRecord with 8 elements"},
      {read_error<ChatMessageRecord>, R"(["m","s","r","c"])",
       "invalid length 4, expected struct ChatMessageRecord with 8 elements"},
      {read_error<ChatMessageRecord>, R"(7)", "invalid type: integer `7`, expected struct ChatMessageRecord"},
      {read_error<ChatSessionRecord>, R"({"id":"s","title":"t","createdAt":1,"updatedAt":"2"})",
       "invalid type: integer `1`, expected a string"},
      {read_error<ChatSessionRecord>, R"({"id":"s","title":"t","createdAt":"1","updatedAt":"2","deletedAt":"5"})",
       "invalid type: string \"5\", expected i64"},
      {read_error<ChatSessionRecord>, R"({"id":"s","title":"t","createdAt":"1","updatedAt":"2","deletedAt":1e3})",
       "invalid type: floating point"},
      {read_error<ChatSessionRecord>,
       R"({"id":"s","title":"t","createdAt":"1","updatedAt":"2","deletedAt":-9223372036854775808})", "<ok>"},
      {read_error<ChatSessionRecord>, R"({"id":"s","title":"t","createdAt":"1","updatedAt":"2","starred":null})",
       "invalid type: null, expected a boolean"},
      {read_error<ChatSessionRecord>, R"(["s","t","1","2",null,null,false,false])",
       "invalid length 8, expected struct ChatSessionRecord with 9 elements"},
      {read_error<ChatSessionRecord>, R"(["s","t","1","2",null,null,false,false,null])", "<ok>"},
      {read_error<ChatSessionRecord>, R"(["s","t","1","2",null,null,false,false,null,1])", "trailing characters"},
      {value_error<ChatSessionRecord>, R"(["s","t","1","2",null,null,false,false,null,1])",
       "invalid length 10, expected fewer elements in array"},
      {read_error<ChatRoomMessageRecord>,
       R"({"id":"1","roomId":"r","role":"advisor","content":"c","timestamp":"1","isStreaming":"true"})",
       "invalid type: string \"true\", expected a boolean"},
      {read_error<ChatRoomMessageRecord>, R"(["1","r","advisor",null,null,null,"c","1",null])",
       "invalid length 9, expected struct ChatRoomMessageRecord with 10 elements"},
      {read_error<ChatRoomMessageRecord>, R"(["1","r","advisor",null,null,null,"c","1",null,null])", "<ok>"},
  });
}

TEST(ChatRecords, RoomMessageWritesEveryOptionalAsNull) {
  auto m = read_record_text<ChatRoomMessageRecord>(
      R"({"timestamp":"9","content":"c","role":"advisor","roomId":"r","id":"1"})");
  ASSERT_TRUE(m.ok()) << m.error();
  std::string text = record_text(*m);
  EXPECT_EQ(count_of(text, ": null"), 5u);
  EXPECT_LT(text.find("\"advisorAvatar\": null"), text.find("\"content\": \"c\""));
  m->is_streaming = false;
  auto back = read_record_text<ChatRoomMessageRecord>(record_text(*m));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->is_streaming, std::optional<bool>(false));
}

// ---------------------------------------------------------------------------
// Wander

TEST(WanderRecord, ItemsStayTextAndCreatedAtIsANumber) {
  WanderHistoryRecord w{"wander-1", R"([{"id":"n1","title":"标题"}])", R"({"ideas":[]})", 1700000000000};
  EXPECT_EQ(record_text(w),
            "{\n  \"id\": \"wander-1\",\n  \"items\": \"[{\\\"id\\\":\\\"n1\\\",\\\"title\\\":\\\"标题\\\"}]\",\n"
            "  \"result\": \"{\\\"ideas\\\":[]}\",\n  \"createdAt\": 1700000000000\n}");
  EXPECT_TRUE(record_to_value(w)["items"].is_string());
  auto back = read_record_text<WanderHistoryRecord>(record_text(w));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, w);
}

TEST(StoreKindReaders, Wander) {
  check_cases({
      {read_error<WanderHistoryRecord>, R"({"createdAt":5,"result":"r","other":{"x":[1]},"items":"[]","id":"w"})",
       "<ok>"},
      {read_error<WanderHistoryRecord>, R"({"createdAt":5,"items":"[]","id":"w"})", "missing field `result`"},
      {read_error<WanderHistoryRecord>, R"({"id":"w","items":"[]","result":"r","createdAt":1.5})",
       "invalid type: floating point"},
      {read_error<WanderHistoryRecord>, R"({"id":"w","items":"[]","result":"r","createdAt":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {read_error<WanderHistoryRecord>, R"({"id":"w","id":"w","items":"[]","result":"r","createdAt":1})",
       "duplicate field `id`"},
      {read_error<WanderHistoryRecord>, R"({"id":"w","items":[],"result":"r","createdAt":1})",
       "invalid type: sequence, expected a string"},
      {read_error<WanderHistoryRecord>, R"(["w","[]","r",1])", "<ok>"},
      {read_error<WanderHistoryRecord>, R"(["w","[]","r"])",
       "invalid length 3, expected struct WanderHistoryRecord with 4 elements"},
  });
}

// ---------------------------------------------------------------------------
// Memories and their history

TEST(MemoryRecords, MinimalMemoryIsWrittenWithAllMembers) {
  auto m = read_record_text<UserMemoryRecord>(
      R"({"id":"memory-1","content":"喜欢短句","type":"general","tags":[],"createdAt":-7})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_TRUE(m->entities.empty());
  EXPECT_EQ(m->created_at, -7);
  std::string text = record_text(*m);
  EXPECT_EQ(count_of(text, ": null"), 15u);
  EXPECT_NE(text.find("\"tags\": [],\n  \"entities\": [],"), std::string::npos);
  EXPECT_NE(text.find("\"createdAt\": -7,"), std::string::npos);

  m->confidence = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(record_text(*m).find("\"confidence\": null,"), std::string::npos);
  EXPECT_TRUE(record_to_value(*m)["confidence"].is_null());
  m->confidence = -std::numeric_limits<double>::infinity();
  EXPECT_NE(record_text(*m).find("\"confidence\": null,"), std::string::npos);
}

TEST(MemoryRecords, EveryMemberRoundTripsInBothForms) {
  UserMemoryRecord m;
  m.id = "memory-2";
  m.content = "c";
  m.type = "preference";
  m.tags = {"a", "b"};
  m.entities = {"e"};
  m.scope = "user";
  m.space_id = "default";
  m.project_id = "p";
  m.session_id = "s";
  m.source = Json("a plain text source");
  m.confidence = 1.0;
  m.created_at = 1;
  m.updated_at = 2;
  m.last_accessed = 3;
  m.status = "archived";
  m.archived_at = 4;
  m.archive_reason = "manual-archive";
  m.origin_id = "memory-0";
  m.canonical_key = "k";
  m.revision = 5;
  m.last_conflict_at = 6;
  EXPECT_NE(record_text(m).find("\"confidence\": 1.0,"), std::string::npos);
  EXPECT_EQ(written_keys(record_to_value(m)),
            "archiveReason,archivedAt,canonicalKey,confidence,content,createdAt,entities,id,lastAccessed,"
            "lastConflictAt,originId,projectId,revision,scope,sessionId,source,spaceId,status,tags,type,updatedAt");
  auto text_back = read_record_text<UserMemoryRecord>(record_text(m));
  ASSERT_TRUE(text_back.ok()) << text_back.error();
  EXPECT_EQ(*text_back, m);
  auto value_back = read_record_value<UserMemoryRecord>(record_to_value(m));
  ASSERT_TRUE(value_back.ok()) << value_back.error();
  EXPECT_EQ(*value_back, m);
}

// A positional memory of `n` elements: the full record cut to length.
std::string memory_array(size_t n) {
  const char* all[] = {R"("m")", R"("c")", R"("t")", "[]",   "[]",   "null", "null", "null", "null", "null", "0.5",
                       "1",      "null",   "null",   "null", "null", "null", "null", "null", "null", "null", "null"};
  std::string text = "[";
  for (size_t i = 0; i < n; ++i) text += (i ? "," : "") + std::string(all[i]);
  return text + "]";
}

TEST(StoreKindReaders, Memory) {
  std::string base = R"("id":"m","content":"c","type":"t","tags":["x"],"createdAt":1)";
  auto obj = [&](const std::string& extra) { return "{" + base + extra + "}"; };
  std::string cases_text[] = {
      obj(R"(,"entities":null)"),
      obj(R"(,"status":null,"source":[1,"a"],"snake_case":1)"),
      R"({"id":"m","content":"c","type":"t","createdAt":1})",
      obj(R"(,"confidence":"0.5")"),
      obj(R"(,"confidence":2)"),
      obj(R"(,"updatedAt":1.0)"),
      R"({"id":"m","content":"c","type":"t","tags":[],"createdAt":"1"})",
      R"({"id":"m","content":"c","type":"t","tags":[],"createdAt":1e3})",
      R"({"id":"m","content":"c","type":"t","tags":[],"createdAt":9223372036854775808})",
      R"({"id":"m","content":"c","type":"t","tags":[null],"createdAt":1})",
  };
  check_cases({
      {read_error<UserMemoryRecord>, cases_text[0].c_str(), "invalid type: null, expected a sequence"},
      {read_error<UserMemoryRecord>, cases_text[1].c_str(), "<ok>"},
      {read_error<UserMemoryRecord>, cases_text[2].c_str(), "missing field `tags`"},
      {read_error<UserMemoryRecord>, cases_text[3].c_str(), "invalid type: string \"0.5\", expected f64"},
      {read_error<UserMemoryRecord>, cases_text[4].c_str(), "<ok>"},
      {read_error<UserMemoryRecord>, cases_text[5].c_str(), "invalid type: floating point"},
      {read_error<UserMemoryRecord>, cases_text[6].c_str(), "invalid type: string \"1\", expected i64"},
      {read_error<UserMemoryRecord>, cases_text[7].c_str(), "invalid type: floating point"},
      {read_error<UserMemoryRecord>, cases_text[8].c_str(), "invalid value: integer `9223372036854775808`"},
      {read_error<UserMemoryRecord>, cases_text[9].c_str(), "invalid type: null, expected a string"},
      {read_error<UserMemoryRecord>, R"("m")", "invalid type: string \"m\", expected struct UserMemoryRecord"},
  });
  // By position: the first four are needed, the next seven may be cut off,
  // and from createdAt on every place is needed.
  std::vector<std::string> arrays;
  for (size_t n : {21, 3, 4, 7, 11, 20, 22}) arrays.push_back(memory_array(n));
  check_cases({
      {read_error<UserMemoryRecord>, arrays[0].c_str(), "<ok>"},
      {read_error<UserMemoryRecord>, arrays[1].c_str(),
       "invalid length 3, expected struct UserMemoryRecord with 21 elements"},
      {read_error<UserMemoryRecord>, arrays[2].c_str(),
       "invalid length 11, expected struct UserMemoryRecord with 21 elements"},
      {read_error<UserMemoryRecord>, arrays[3].c_str(),
       "invalid length 11, expected struct UserMemoryRecord with 21 elements"},
      {read_error<UserMemoryRecord>, arrays[4].c_str(),
       "invalid length 11, expected struct UserMemoryRecord with 21 elements"},
      {read_error<UserMemoryRecord>, arrays[5].c_str(),
       "invalid length 20, expected struct UserMemoryRecord with 21 elements"},
      {read_error<UserMemoryRecord>, arrays[6].c_str(), "trailing characters"},
      {value_error<UserMemoryRecord>, arrays[6].c_str(), "invalid length 22, expected fewer elements in array"},
  });

  // The catalog reads parsed values: a repeated key keeps its last value.
  auto parsed = read_record_value<UserMemoryRecord>(Json::parse(obj(R"(,"content":"later")")));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->content, "later");
  auto numeric = read_record_text<UserMemoryRecord>(cases_text[4]);
  ASSERT_TRUE(numeric.ok());
  EXPECT_EQ(numeric->confidence, 2.0);
}

TEST(MemoryRecords, HistoryEntryWritesAbsentMembersAsNull) {
  auto h = read_record_text<MemoryHistoryRecord>(
      R"({"id":"memory-history-1","memoryId":"memory-1","originId":"memory-1","action":"create","timestamp":0,"memory_id":"x","before":null})");
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ(record_text(*h),
            "{\n  \"id\": \"memory-history-1\",\n  \"memoryId\": \"memory-1\",\n  \"originId\": \"memory-1\",\n"
            "  \"action\": \"create\",\n  \"reason\": null,\n  \"timestamp\": 0,\n  \"before\": null,\n"
            "  \"after\": null,\n  \"archivedMemoryId\": null\n}");
  h->after = Json::parse(R"({"id":"memory-1","tags":[]})");
  EXPECT_EQ(written_keys(record_to_value(*h)),
            "action,after,archivedMemoryId,before,id,memoryId,originId,reason,timestamp");
  EXPECT_EQ(read_record_text<MemoryHistoryRecord>(R"(["i","m","o","update",null,5,null,{"a":1},null])")->after,
            std::optional<Json>(Json::parse(R"({"a":1})")));
  check_cases({
      {read_error<MemoryHistoryRecord>, R"({"id":"i","memoryId":"m","originId":"o","action":"a"})",
       "missing field `timestamp`"},
      {read_error<MemoryHistoryRecord>, R"({"id":"i","memoryId":"m","originId":"o","action":"a","timestamp":1.5})",
       "invalid type: floating point"},
      {read_error<MemoryHistoryRecord>, R"({"id":"i","memoryId":"m","originId":"o","action":"a","timestamp":"15"})",
       "invalid type: string \"15\", expected i64"},
      {read_error<MemoryHistoryRecord>, R"(["i","m","o","a",null,5,null,null])",
       "invalid length 8, expected struct MemoryHistoryRecord with 9 elements"},
  });
}

// ---------------------------------------------------------------------------
// Assistant state

TEST(AssistantState, EmptyFormsReadAsTheDefault) {
  const AssistantStateRecord defaults = default_assistant_state();
  EXPECT_EQ(defaults.last_error, std::optional<std::string>("Assistant daemon is idle."));
  for (std::string_view text : {"{}", "[]", R"({"unknown":{"x":[1,2]}})"}) {
    auto r = read_record_text<AssistantStateRecord>(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(*r, defaults) << text;
  }
  auto three = read_record_text<AssistantStateRecord>("[false,false,false]");
  ASSERT_TRUE(three.ok()) << three.error();
  AssistantStateRecord expected = defaults;
  expected.enabled = expected.auto_start = expected.keep_alive_when_no_window = false;
  EXPECT_EQ(*three, expected);
  // An unknown top-level key is not written again.
  EXPECT_EQ(record_text(defaults).find("unknown"), std::string::npos);
}

TEST(AssistantState, MembersAreKeptAsStored) {
  auto r = read_record_text<AssistantStateRecord>(
      R"({"lastError":null,"port":70000,"feishu":null,"weixin":"text","relay":{"zeta":1,"enabled":false,"extra":{"k":[]}},"blockedBy":"other","inFlightKeys":["a"],"activeTaskCount":-2})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->last_error.has_value());
  EXPECT_EQ(r->port, 70000);
  EXPECT_TRUE(r->feishu.is_null());
  EXPECT_EQ(r->weixin, Json("text"));
  std::string text = record_text(*r);
  EXPECT_NE(text.find("\"lastError\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"feishu\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"weixin\": \"text\","), std::string::npos);
  EXPECT_NE(
      text.find(
          "\"relay\": {\n    \"enabled\": false,\n    \"extra\": {\n      \"k\": []\n    },\n    \"zeta\": 1\n  },"),
      std::string::npos);
  auto again = read_record_text<AssistantStateRecord>(text);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *r);

  check_cases({
      {read_error<AssistantStateRecord>, R"({"port":31937.5})", "invalid type: floating point"},
      {read_error<AssistantStateRecord>, R"({"port":"31937"})", "invalid type: string \"31937\", expected i64"},
      {read_error<AssistantStateRecord>, R"({"port":-1})", "<ok>"},
      {read_error<AssistantStateRecord>, R"({"enabled":true,"enabled":false})", "duplicate field `enabled`"},
      {read_error<AssistantStateRecord>, R"({"host":null})", "invalid type: null, expected a string"},
      {read_error<AssistantStateRecord>, R"({"inFlightKeys":[1]})", "invalid type: integer `1`, expected a string"},
      {read_error<AssistantStateRecord>, "null", "invalid type: null, expected struct AssistantStateRecord"},
      {read_error<AssistantStateRecord>,
       R"([true,true,true,"h",1,false,"passive",null,null,0,0,[],{},{},{},{},"seventeenth"])", "trailing characters"},
  });
}

TEST(AssistantState, CredentialsAreSealedInTheFileAndPlainAfterLoading) {
  testing::TempEnv env;
  AssistantStateRecord state = default_assistant_state();
  state.feishu = Json::parse(
      R"({"websocketRunning":false,"appSecret":"feishu-app-secret","verificationToken":"verify-me","appId":"cli_1","enabled":true})");
  state.relay["authToken"] = "";
  state.weixin["authToken"] = "weixin-relay-token";
  state.weixin["token"] = "weixin-login-token";
  state.weixin["userId"] = "wx-user";
  state.knowledge_api["authToken"] = "not-a-credential-here";
  const AssistantStateRecord original = state;

  std::string text = record_text(state);
  EXPECT_EQ(state, original);  // sealing works on the written copy only
  for (const char* secret : {"feishu-app-secret", "verify-me", "weixin-relay-token", "weixin-login-token"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  EXPECT_NE(text.find("\"appId\": \"cli_1\""), std::string::npos);
  EXPECT_NE(text.find("\"userId\": \"wx-user\""), std::string::npos);
  EXPECT_NE(text.find("\"authToken\": \"\""), std::string::npos);  // the empty relay token
  EXPECT_NE(text.find("not-a-credential-here"), std::string::npos);
  // feishu's members come out in key order whatever order they were given in.
  size_t feishu = text.find("\"feishu\": {\n    \"appId\": \"cli_1\",\n    \"appSecret\": \"");
  ASSERT_NE(feishu, std::string::npos) << text;
  EXPECT_LT(text.find("\"enabled\": true,\n    \"verificationToken\": \"", feishu),
            text.find("\"websocketRunning\": false\n  },", feishu));

  // The value form is for the process itself and stays plain.
  EXPECT_EQ(record_to_value(state)["weixin"]["token"], "weixin-login-token");

  auto loaded = read_record_text<AssistantStateRecord>(text);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(is_protected_credential(loaded->feishu["appSecret"].get<std::string>()));
  restore_record_credentials(*loaded);
  EXPECT_EQ(*loaded, original);

  // A file from before sealing: plain values load unchanged, non-text
  // credentials stay as held.
  auto old = read_record_text<AssistantStateRecord>(R"({"relay":{"authToken":"plain-old"},"feishu":{"appSecret":42}})");
  ASSERT_TRUE(old.ok()) << old.error();
  restore_record_credentials(*old);
  EXPECT_EQ(old->relay["authToken"], "plain-old");
  EXPECT_EQ(old->feishu["appSecret"], 42);
  EXPECT_NE(record_text(*old).find("\"appSecret\": 42"), std::string::npos);
  EXPECT_EQ(record_text(*old).find("plain-old"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Knowledge

KnowledgeNoteRecord plain_note() {
  KnowledgeNoteRecord n;
  n.id = "note-1";
  n.title = "t";
  n.author = "a";
  n.content = "c";
  n.created_at = "1";
  return n;
}

TEST(KnowledgeRecords, NoteListsAndStatsPlacement) {
  KnowledgeNoteRecord n = plain_note();
  std::string text = record_text(n);
  EXPECT_EQ(count_of(text, ": null"), 21u + 1u);  // the 21 optionals and `collects`
  EXPECT_NE(text.find("\"images\": [],\n  \"tags\": null,"), std::string::npos);
  EXPECT_NE(text.find(
                "\"transcriptionStatus\": null,\n  \"stats\": {\n    \"likes\": 0,\n    \"collects\": null\n  },\n"
                "  \"createdAt\": \"1\","),
            std::string::npos);
  n.tags = std::vector<std::string>{};
  n.metadata = Json("a string");
  n.stats = {-5, 7};
  text = record_text(n);
  EXPECT_NE(text.find("\"tags\": [],"), std::string::npos);
  EXPECT_EQ(record_to_value(n)["stats"], Json::parse(R"({"collects":7,"likes":-5})"));
  auto back = read_record_text<KnowledgeNoteRecord>(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, n);
  auto from_value = read_record_value<KnowledgeNoteRecord>(record_to_value(n));
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, n);
}

// A positional note of `n` elements.
std::string note_array(size_t n) {
  std::string text = "[";
  for (size_t i = 0; i < n; ++i) {
    std::string v = "null";
    if (i == 0 || i == 5 || i == 6 || i == 11 || i == 26) v = "\"x\"";
    if (i == 18) v = "[]";
    if (i == 25) v = R"({"likes":1})";
    text += (i ? "," : "") + v;
  }
  return text + "]";
}

TEST(StoreKindReaders, Knowledge) {
  const std::string note_body =
      R"("title":"t","author":"a","content":"c","images":[],"stats":{"likes":0},"createdAt":"1")";
  std::string texts[] = {
      "{" + note_body + "}",
      R"({"id":"n","title":"t","author":"a","content":"c","stats":{"likes":0},"createdAt":"1"})",
      R"({"ID":"n",)" + note_body + "}",
      R"({"id":"n","title":"x",)" + note_body + "}",
      R"({"id":null,)" + note_body + "}",
      R"({"id":"n","type":null,"tags":null,"metadata":null,)" + note_body + "}",
      R"({"id":"n","title":"t","author":"a","content":"c","images":[],"stats":{},"createdAt":"1"})",
      R"({"id":"n","title":"t","author":"a","content":"c","images":[],"stats":{"likes":3.0},"createdAt":"1"})",
      R"({"id":"n","title":"t","author":"a","content":"c","images":[],"stats":{"likes":"3"},"createdAt":"1"})",
      R"({"id":"n","title":"t","author":"a","content":"c","images":[],"stats":null,"createdAt":"1"})",
      note_array(28),
      note_array(27),
      note_array(29),
  };
  check_cases({
      {read_error<KnowledgeNoteRecord>, texts[0].c_str(), "missing field `id`"},
      {read_error<KnowledgeNoteRecord>, texts[1].c_str(), "missing field `images`"},
      {read_error<KnowledgeNoteRecord>, texts[2].c_str(), "missing field `id`"},
      {read_error<KnowledgeNoteRecord>, texts[3].c_str(), "duplicate field `title`"},
      {read_error<KnowledgeNoteRecord>, texts[4].c_str(), "invalid type: null, expected a string"},
      {read_error<KnowledgeNoteRecord>, texts[5].c_str(), "<ok>"},
      {read_error<KnowledgeNoteRecord>, texts[6].c_str(), "missing field `likes`"},
      {read_error<KnowledgeNoteRecord>, texts[7].c_str(), "invalid type: floating point"},
      {read_error<KnowledgeNoteRecord>, texts[8].c_str(), "invalid type: string \"3\", expected i64"},
      {read_error<KnowledgeNoteRecord>, texts[9].c_str(),
       "invalid type: null, expected struct KnowledgeNoteStatsRecord"},
      {read_error<KnowledgeNoteRecord>, texts[10].c_str(), "<ok>"},
      {read_error<KnowledgeNoteRecord>, texts[11].c_str(),
       "invalid length 27, expected struct KnowledgeNoteRecord with 28 elements"},
      {read_error<KnowledgeNoteRecord>, texts[12].c_str(), "trailing characters"},
      {read_error<KnowledgeNoteStatsRecord>, "[1]",
       "invalid length 1, expected struct KnowledgeNoteStatsRecord with 2 elements"},
      {read_error<KnowledgeNoteStatsRecord>, "[1,null]", "<ok>"},
      {read_error<YoutubeVideoRecord>,
       R"({"id":"y","videoId":"v","videoUrl":"u","title":"t","description":"","thumbnailUrl":"","hasSubtitle":false,"summary":null,"other":[1,{}]})",
       "missing field `createdAt`"},
      {read_error<YoutubeVideoRecord>,
       R"({"id":"y","video_id":"v","videoUrl":"u","title":"t","description":"","thumbnailUrl":"","hasSubtitle":false,"createdAt":"0"})",
       "missing field `videoId`"},
      {read_error<YoutubeVideoRecord>,
       R"({"id":"y","videoId":"v","videoUrl":"u","title":"t","description":"","thumbnailUrl":"","hasSubtitle":"yes","createdAt":"0"})",
       "invalid type: string \"yes\", expected a boolean"},
      {read_error<YoutubeVideoRecord>, R"(["y","v","u","t",null,"",null,"",false,null,null,null,"0"])",
       "invalid length 13, expected struct YoutubeVideoRecord with 14 elements"},
      {read_error<YoutubeVideoRecord>, R"(["y","v","u","t",null,"",null,"",false,null,null,null,"0",null])", "<ok>"},
      {read_error<KnowledgeAuthorRecord>,
       R"({"id":"a","type":"knowledge-author","name":"n","platform":"web","linkedNoteIds":[],"note_count":1,"firstSeenAt":"0","createdAt":"0","updatedAt":"0"})",
       "missing field `noteCount`"},
      {read_error<KnowledgeAuthorRecord>, R"({"id":"a","name":"n","linkedNoteIds":[],"noteCount":1})",
       "missing field `type`"},
      {read_error<KnowledgeAuthorRecord>,
       R"({"id":"a","type":"k","name":"n","platform":"web","linkedNoteIds":null,"noteCount":1,"firstSeenAt":"0","createdAt":"0","updatedAt":"0"})",
       "invalid type: null, expected a sequence"},
      {read_error<KnowledgeAuthorRecord>,
       R"({"id":"a","type":"k","name":"n","platform":"web","linkedNoteIds":[],"noteCount":2.0,"firstSeenAt":"0","createdAt":"0","updatedAt":"0"})",
       "invalid type: floating point"},
      {read_error<KnowledgeAuthorRecord>, R"(["a","k","n","web",null,null,null,null,null,null,[],-1,"0",null,"0","0"])",
       "invalid length 16, expected struct KnowledgeAuthorRecord with 17 elements"},
  });
}

TEST(KnowledgeRecords, VideoAndAuthorWriteEveryMember) {
  auto v = read_record_text<YoutubeVideoRecord>(
      R"({"id":"y","videoId":"v","videoUrl":"u","title":"t","description":"","thumbnailUrl":"","hasSubtitle":false,"summary":null,"createdAt":"0"})");
  ASSERT_TRUE(v.ok()) << v.error();
  std::string text = record_text(*v);
  EXPECT_EQ(count_of(text, ": null"), 6u);
  EXPECT_NE(text.find("\"hasSubtitle\": false,"), std::string::npos);
  EXPECT_EQ(*read_record_text<YoutubeVideoRecord>(text), *v);

  auto a = read_record_text<KnowledgeAuthorRecord>(
      R"({"id":"author-1","type":"knowledge-author","name":"n","platform":"web","linkedNoteIds":["n1"],"noteCount":-1,"firstSeenAt":"0","createdAt":"0","updatedAt":"0","tags":["x"],"folderPath":null})");
  ASSERT_TRUE(a.ok()) << a.error();
  text = record_text(*a);
  EXPECT_EQ(count_of(text, ": null"), 8u);
  EXPECT_NE(text.find("\"noteCount\": -1,"), std::string::npos);
  EXPECT_EQ(text.find("tags"), std::string::npos);
  auto by_position = read_record_value<KnowledgeAuthorRecord>(Json::parse(
      R"(["author-1","knowledge-author","n","web",null,null,null,null,null,null,["n1"],-1,"0",null,"0","0",null])"));
  ASSERT_TRUE(by_position.ok()) << by_position.error();
  EXPECT_EQ(*by_position, *a);
}

// ---------------------------------------------------------------------------
// Advisor videos, archives, caches

TEST(StoreKindReaders, AdvisorVideoAndArchives) {
  check_cases({
      {read_error<AdvisorVideoRecord>,
       R"({"id":"v","advisorId":"a","title":"t","publishedAt":"p","status":"failed","retryCount":-1,"createdAt":"1","updatedAt":"2"})",
       "<ok>"},
      {read_error<AdvisorVideoRecord>,
       R"({"id":"v","advisorId":"a","title":"t","publishedAt":"p","status":"failed","retryCount":"1","createdAt":"1","updatedAt":"2"})",
       "invalid type: string \"1\", expected i64"},
      {read_error<AdvisorVideoRecord>, R"(["v","a","t","p","failed",0,null,null,null,null,"1"])",
       "invalid length 11, expected struct AdvisorVideoRecord with 12 elements"},
      {read_error<ArchiveProfileRecord>, R"({"id":"p","name":"n","toneTags":[],"createdAt":"1","updatedAt":2})",
       "invalid type: string \"1\", expected i64"},
      {read_error<ArchiveProfileRecord>, R"({"id":"p","name":"n","createdAt":1,"updatedAt":2})",
       "missing field `toneTags`"},
      {read_error<ArchiveProfileRecord>, R"(["p","n",null,null,null,null,[],1])",
       "invalid length 8, expected struct ArchiveProfileRecord with 9 elements"},
      {read_error<ArchiveSampleRecord>,
       R"({"id":"s","profileId":"p","tags":[],"images":[],"isFeatured":true,"createdAt":1})",
       "invalid type: boolean `true`, expected i64"},
      {read_error<ArchiveSampleRecord>, R"({"id":"s","profileId":"p","tags":[],"images":[],"createdAt":1})",
       "missing field `isFeatured`"},
      {read_error<ArchiveSampleRecord>, R"(["s","p",null,null,null,[],[],null,null,null,2,1])", "<ok>"},
      {read_error<EmbeddingCacheRecord>, R"({"filePath":"f","contentHash":"h","embedding":[1,"2"],"updatedAt":"1"})",
       "invalid type: string \"2\", expected f64"},
      {read_error<EmbeddingCacheRecord>, R"(["f","h",[]])",
       "invalid length 3, expected struct EmbeddingCacheRecord with 4 elements"},
      {read_error<SimilarityCacheRecord>,
       R"({"manuscriptId":"m","contentHash":"h","knowledgeVersion":"1:0:0:0","updatedAt":"1"})",
       "missing field `sortedIds`"},
      {read_error<SimilarityCacheRecord>, R"(["m","h","v",[]])",
       "invalid length 4, expected struct SimilarityCacheRecord with 5 elements"},
  });
}

TEST(ArchiveRecords, FlagAndTimesAreNumbers) {
  ArchiveSampleRecord featured;
  featured.id = "archive-sample-1";
  featured.is_featured = 1;
  featured.created_at = 1700000000000;
  ArchiveSampleRecord ordinary = featured;
  ordinary.is_featured = 0;
  EXPECT_NE(record_text(featured).find("\"isFeatured\": 1,\n  \"createdAt\": 1700000000000\n}"), std::string::npos);
  EXPECT_NE(record_text(ordinary).find("\"isFeatured\": 0,"), std::string::npos);
  EXPECT_EQ(record_to_value(featured)["isFeatured"], Json(1));
  EXPECT_TRUE(record_to_value(ordinary)["isFeatured"].is_number_integer());

  ArchiveProfileRecord profile{
      "archive-profile-1", "未命名档案", std::nullopt, "g", std::nullopt, std::nullopt, {}, 5, 6};
  EXPECT_EQ(
      record_text(profile),
      "{\n  \"id\": \"archive-profile-1\",\n  \"name\": \"未命名档案\",\n  \"platform\": null,\n  \"goal\": \"g\",\n"
      "  \"domain\": null,\n  \"audience\": null,\n  \"toneTags\": [],\n  \"createdAt\": 5,\n  \"updatedAt\": 6\n}");
  EXPECT_EQ(*read_record_text<ArchiveProfileRecord>(record_text(profile)), profile);
}

TEST(CacheRecords, NonFiniteEmbeddingNumbersKeepTheirPlace) {
  EmbeddingCacheRecord e{"manuscripts/a.md",
                         "hash",
                         {0.25, std::nan(""), 1.0, std::numeric_limits<double>::infinity(), -3e20},
                         "9"};
  std::string text = record_text(e);
  EXPECT_NE(text.find("\"embedding\": [\n    0.25,\n    null,\n    1.0,\n    null,\n    -3e+20\n  ],"),
            std::string::npos);
  EXPECT_EQ(json_compact_text(record_to_value(e)["embedding"]), "[0.25,null,1.0,null,-3e+20]");

  // What was written loads again, from text and from a parsed value; the
  // lost numbers come back as NaN in their places.
  for (auto back :
       {read_record_text<EmbeddingCacheRecord>(text), read_record_value<EmbeddingCacheRecord>(record_to_value(e))}) {
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->embedding.size(), 5u);
    EXPECT_EQ(back->embedding[0], 0.25);
    EXPECT_TRUE(std::isnan(back->embedding[1]));
    EXPECT_EQ(back->embedding[2], 1.0);
    EXPECT_TRUE(std::isnan(back->embedding[3]));
    EXPECT_EQ(back->embedding[4], -3e20);
  }
  auto integers = read_record_text<EmbeddingCacheRecord>(R"(["f","h",[1,-2,3.5],"1"])");
  ASSERT_TRUE(integers.ok()) << integers.error();
  EXPECT_EQ(integers->embedding, (std::vector<double>{1.0, -2.0, 3.5}));
  check_cases(
      {{read_error<EmbeddingCacheRecord>, R"({"filePath":"f","contentHash":"h","embedding":null,"updatedAt":"1"})",
        "invalid type: null, expected a sequence"}});
}

TEST(CacheRecords, SimilarityValueFormIsSorted) {
  SimilarityCacheRecord s{"m", "h", "12:3:40:7", {"b", "a"}, "1"};
  EXPECT_EQ(
      json_compact_text(record_to_value(s)),
      R"({"contentHash":"h","knowledgeVersion":"12:3:40:7","manuscriptId":"m","sortedIds":["b","a"],"updatedAt":"1"})");
  EXPECT_EQ(record_text(s),
            "{\n  \"manuscriptId\": \"m\",\n  \"contentHash\": \"h\",\n  \"knowledgeVersion\": \"12:3:40:7\",\n"
            "  \"sortedIds\": [\n    \"b\",\n    \"a\"\n  ],\n  \"updatedAt\": \"1\"\n}");
}

}  // namespace
}  // namespace zarvo
