// The session store files from outside: a data folder whose store file still
// holds sessions with rows in all six lists, and whose index holds one
// archived entry, is started with `zarvo --headless`; the files it leaves,
// and what a restart with a settings save leaves of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "app_state/store_load.h"
#include "json/json_reader.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

const char* kColliding[] = {"context-session:a:b-c", "context-session:a-b:c"};

ChatMessageRecord message(const std::string& session, const std::string& role, const std::string& content) {
  ChatMessageRecord m;
  m.id = "message-1700000000000";
  m.session_id = session;
  m.role = role;
  m.content = content;
  m.created_at = "1700000000000";
  return m;
}

void write_data_folder(const fs::path& data) {
  AppStore store = testing::initial_local_store();
  ChatSessionRecord parent{.id = "s", .title = "parent", .created_at = "1", .updated_at = "2"};
  ChatSessionRecord child{.id = "kid", .title = "child", .created_at = "1", .updated_at = "2"};
  child.metadata = Json{{"parentSessionId", "s"}};
  store.chat_sessions = {parent, child};
  // A question and its answer stored in one millisecond share their id.
  store.chat_messages = {message("s", "user", "question"), message("s", "assistant", "answer")};
  for (int64_t t = 1; t <= 10; ++t) {
    store.session_transcript_records.push_back(
        SessionTranscriptRecord{"transcript-" + std::to_string(t), "s", "message", "user", "text", nullptr, t});
    SessionCheckpointRecord checkpoint;
    checkpoint.id = "checkpoint-" + std::to_string(t);
    checkpoint.session_id = "s";
    checkpoint.created_at = t;
    store.session_checkpoints.push_back(checkpoint);
    SessionToolResultRecord tool;
    tool.id = "tool-result-" + std::to_string(t);
    tool.session_id = "s";
    tool.created_at = tool.updated_at = t;
    store.session_tool_results.push_back(tool);
  }
  ChatSessionContextRecord context;
  context.session_id = "s";
  context.summary = "so far";
  store.session_context_records.push_back(context);
  store.session_transcript_records.push_back(
      SessionTranscriptRecord{"transcript-kid", "kid", "message", "user", "text", nullptr, 11});
  for (const char* id : kColliding) {
    store.chat_sessions.push_back(ChatSessionRecord{.id = id, .title = id, .created_at = "1", .updated_at = "2"});
    store.chat_messages.push_back(message(id, "user", std::string("in ") + id));
  }
  testing::write_file(data / "zarvo-state.json", record_text(store));

  SessionIndexEntry archived;
  archived.id = "old";
  archived.title = "archived one";
  archived.created_at = archived.updated_at = "1";
  archived.archived = true;
  archived.archived_at = 123;
  archived.message_count = 7;
  testing::write_file(data / "sessions" / "index.json", to_pretty_text(std::vector<SessionIndexEntry>{archived}));
}

std::vector<std::string> line_tags(const std::string& text) {
  std::vector<std::string> tags;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    Json line = Json::parse(text.substr(start, end - start));
    tags.push_back(line["type"].get<std::string>());
    start = end + 1;
  }
  return tags;
}

std::vector<SessionIndexEntry> index_of(const fs::path& data) {
  auto index = read_json_text_as<std::vector<SessionIndexEntry>>(read_file(data / "sessions" / "index.json"));
  EXPECT_TRUE(index.ok()) << index.error();
  return index.ok() ? *index : std::vector<SessionIndexEntry>{};
}

const SessionIndexEntry* find_entry(const std::vector<SessionIndexEntry>& index, const std::string& id) {
  for (const auto& e : index)
    if (e.id == id) return &e;
  return nullptr;
}

TEST(SessionStoreHeadless, StoreRowsMoveToSessionFilesAndStayAcrossARestart) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  write_data_folder(data);

  testing::HeadlessRun first = testing::run_headless(ZARVO_PROGRAM, "{\"id\":1,\"cmd\":\"spaces_list\"}\n");
  ASSERT_EQ(first.exit_code, 0) << first.out;

  fs::path s_file = data / "sessions" / "s.jsonl";
  std::string s_text = read_file(s_file);
  std::vector<std::string> want{"session", "message", "message"};
  for (const char* kind : {"transcript", "checkpoint", "toolResult"})
    for (int i = 0; i < 10; ++i) want.push_back(kind);
  want.push_back("context");
  EXPECT_EQ(line_tags(s_text), want) << s_text;
  EXPECT_NE(s_text.find("\"content\":\"question\""), std::string::npos);
  EXPECT_NE(s_text.find("\"content\":\"answer\""), std::string::npos);

  for (const char* id : kColliding) {
    std::string text = read_file(data / "sessions" / (session_file_stem(id) + ".jsonl"));
    EXPECT_NE(text.find(std::string("\"content\":\"in ") + id + "\""), std::string::npos) << id << ": " << text;
  }

  auto index = index_of(data);
  ASSERT_NE(find_entry(index, "s"), nullptr);
  EXPECT_EQ(find_entry(index, "s")->message_count, 2);
  const SessionIndexEntry* old = find_entry(index, "old");
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->archived);
  EXPECT_EQ(old->archived_at, 123);
  EXPECT_EQ(old->message_count, 7);

  Json stored = Json::parse(read_file(data / "zarvo-state.json"));
  for (const char* list : {"chatSessions", "chatMessages", "sessionContextRecords", "sessionTranscriptRecords",
                           "sessionCheckpoints", "sessionToolResults"})
    EXPECT_EQ(stored[list], Json::array()) << list;

  // A restart and a settings save: the session's rows are not in memory, so
  // its file stays byte for byte and its count stays.
  std::string save =
      "{\"id\":2,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"db:save-settings\","
      "\"payload\":{\"model_name\":\"m1\"}}}\n";
  testing::HeadlessRun second = testing::run_headless(ZARVO_PROGRAM, save);
  ASSERT_EQ(second.exit_code, 0) << second.out;
  EXPECT_EQ(testing::replies_by_id(second.out)["2"]["ok"], true) << second.out;
  EXPECT_NE(read_file(data / "zarvo-state.json").find("m1"), std::string::npos);
  EXPECT_EQ(read_file(s_file), s_text);
  index = index_of(data);
  ASSERT_NE(find_entry(index, "s"), nullptr);
  EXPECT_EQ(find_entry(index, "s")->message_count, 2);
  ASSERT_NE(find_entry(index, "old"), nullptr);
  EXPECT_TRUE(find_entry(index, "old")->archived);
}

}  // namespace
}  // namespace zarvo
