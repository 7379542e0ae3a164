// The chat session channels on a home with saved sessions: the list and its
// kept order, an unloaded session's messages, the lifecycle (rename, delete,
// clear, archive, restore, fork) in the store and on disk, context usage and
// compaction, the context-bound sessions and the editor binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/session_list_order.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "commands/channel_table.h"
#include "commands/chat_sessions_wander/context_session_channels.h"
#include "commands/dispatch.h"
#include "commands/family_routers.h"
#include "json/json_prewritten.h"
#include "records/chat_records.h"
#include "support/recording_sink.h"
#include "support/saved_sessions_home.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::SavedSession;

// The answer as its tree (a listing answers written ahead, json/json_prewritten.h).
Json call(AppState& state, const std::string& channel, const Json& payload = nullptr) {
  auto result = dispatch_ipc_channel(state, channel, payload);
  EXPECT_TRUE(result.ok()) << channel << ": " << (result.ok() ? "" : result.error());
  return result.ok() ? json_with_prewritten_expanded(*result) : Json();
}

std::string call_error(AppState& state, const std::string& channel, const Json& payload) {
  auto result = dispatch_ipc_channel(state, channel, payload);
  EXPECT_FALSE(result.ok()) << channel;
  return result.ok() ? "" : result.error();
}

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& item : list) ids.push_back(item.value("id", ""));
  return ids;
}

std::vector<std::string> contents_of(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item.value("content", ""));
  return out;
}

bool has_rows(AppState& state, const std::string& id) {
  bool found = false;
  visit_store(state, [&](const AppStore& s) {
    found = std::any_of(s.chat_messages.begin(), s.chat_messages.end(),
                        [&](const ChatMessageRecord& m) { return m.session_id == id; });
  });
  return found;
}

class SavedSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_saved_sessions(env, {{"session-a", "Alpha", "1700000000001", 4},
                                        {"session-b", "Beta", "1700000000003", 6},
                                        {"session-c", "Gamma", "1700000000002", 2}});
    state = testing::load_saved_state(env);
  }
  void TearDown() override {
    if (state) wait_for_store_writer(*state, std::chrono::seconds(10));
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(SavedSessions, ListsSavedSessionsNewestFirstWithoutReadingTheirRows) {
  EXPECT_EQ(ids_of(call(*state, "chat:get-sessions")),
            (std::vector<std::string>{"session-b", "session-c", "session-a"}));
  EXPECT_FALSE(has_rows(*state, "session-b"));
}

TEST_F(SavedSessions, AnUnloadedSessionAnswersItsFileMessagesAndNewerRowsWithoutLoading) {
  // A turn after the restart added one row; the file still holds the rest.
  ChatMessageRecord newer = testing::saved_message("session-b", 6);
  newer.content = "new turn";
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    s.chat_messages.push_back(newer);
    // A repeated row equal to a file line answers once.
    s.chat_messages.push_back(testing::saved_message("session-b", 0));
    return false;
  }));
  Json messages = call(*state, "chat:get-messages", "  session-b ");
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages[0]["content"], "message 0 of session-b");
  EXPECT_EQ(messages[6]["content"], "new turn");
  bool whole = true;
  visit_store(*state, [&](const AppStore& s) { whole = session_records_whole(s, "session-b"); });
  EXPECT_FALSE(whole);
  // A blank payload reads the newest session.
  EXPECT_EQ(call(*state, "chat:get-messages", "").size(), 7u);
  // An id with neither session nor file answers nothing.
  EXPECT_EQ(call(*state, "chat:get-messages", "nobody"), Json::array());
}

TEST_F(SavedSessions, StoredDialogKeepsUserAndAssistantOnceById) {
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    ChatSessionRecord fresh;
    fresh.id = "session-new";
    fresh.updated_at = "1700000000009";
    s.chat_sessions.push_back(fresh);
    mark_session_records_whole(s, fresh.id);
    auto add = [&](std::string id, std::string role, std::string at, std::string content) {
      ChatMessageRecord m;
      m.id = id;
      m.session_id = fresh.id;
      m.role = role;
      m.content = content;
      m.created_at = at;
      s.chat_messages.push_back(m);
    };
    add("m2", "assistant", "2", "second");
    add("m1", "user", "1", "first");
    add("m1", "user", "3", "repeat of m1");
    add("m3", "system", "0", "system");
    add("m4", "tool", "0", "tool");
    return true;
  }));
  EXPECT_EQ(contents_of(call(*state, "chat:get-messages", "session-new")),
            (std::vector<std::string>{"first", "second"}));
}

TEST_F(SavedSessions, RenameDeleteAndArchiveHoldOnDiskAndRestoreBringsTheMessagesBack) {
  testing::ScopedRecordingSink sink;
  EXPECT_EQ(call_error(*state, "chat:rename-session", Json{{"title", "x"}}), "missing sessionId");
  EXPECT_EQ(call_error(*state, "chat:rename-session", Json{{"sessionId", "session-a"}, {"title", "  "}}),
            "missing title");
  EXPECT_EQ(call_error(*state, "chat:rename-session", Json{{"sessionId", "none"}, {"title", "x"}}),
            "session not found");
  Json renamed = call(*state, "chat:rename-session", Json{{"sessionId", "session-a"}, {"title", "  Renamed "}});
  EXPECT_EQ(renamed["session"]["title"], "Renamed");
  auto titled = sink->named("chat:session-title-updated");
  ASSERT_EQ(titled.size(), 1u);
  EXPECT_EQ(titled[0].payload(), (Json{{"sessionId", "session-a"}, {"title", "Renamed"}}));
  // Renamed now: it leads the list.
  EXPECT_EQ(ids_of(call(*state, "chat:get-sessions"))[0], "session-a");

  EXPECT_EQ(call(*state, "chat:delete-session", " session-c "), (Json{{"success", true}}));
  EXPECT_EQ(call(*state, "chat:delete-session", "unknown"), (Json{{"success", true}}));

  // A turn not saved yet goes into the archive with the rest.
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    ChatMessageRecord turn = testing::saved_message("session-b", 6);
    turn.content = "unsaved turn";
    s.chat_messages.push_back(turn);
    return false;
  }));
  EXPECT_EQ(call(*state, "chat:archive-session", "session-b"), (Json{{"success", true}}));
  EXPECT_EQ(ids_of(call(*state, "chat:get-sessions")), (std::vector<std::string>{"session-a"}));
  Json archived = call(*state, "chat:list-archived-sessions");
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(archived[0]["id"], "session-b");
  EXPECT_TRUE(archived[0]["archivedAt"].is_number_integer());
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));

  // After a restart the three changes hold.
  state = testing::load_saved_state(env);
  Json listed = call(*state, "chat:get-sessions");
  ASSERT_EQ(ids_of(listed), (std::vector<std::string>{"session-a"}));
  EXPECT_EQ(listed[0]["title"], "Renamed");
  EXPECT_EQ(call(*state, "chat:list-archived-sessions").size(), 1u);
  EXPECT_FALSE(fs::exists(env.app_data() / "sessions" / "session-c.jsonl"));

  EXPECT_EQ(call(*state, "chat:unarchive-session", "session-b"), (Json{{"success", true}}));
  Json restored = call(*state, "chat:get-sessions");
  // Back at its own time, behind the renamed one.
  ASSERT_EQ(ids_of(restored), (std::vector<std::string>{"session-a", "session-b"}));
  EXPECT_FALSE(restored[1].value("archived", false));
  EXPECT_EQ(call(*state, "chat:list-archived-sessions"), Json::array());
  Json messages = call(*state, "chat:get-messages", "session-b");
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages[6]["content"], "unsaved turn");
  // A restore of an id without an archived file is no failure.
  EXPECT_EQ(call(*state, "chat:unarchive-session", "never-archived"), (Json{{"success", true}}));
}

TEST_F(SavedSessions, ASaveCopiedBeforeADeleteOrAnArchiveDoesNotBringTheSessionsBack) {
  // Every session loaded, so the slow save's copy holds their rows.
  for (const char* id : {"session-a", "session-b", "session-c"}) call(*state, "sessions:get", Json{{"sessionId", id}});
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  std::shared_ptr<const AppStore> slow_copy;
  visit_store(*state, [&](const AppStore& s) { slow_copy = snapshot_app_store(s); });
  EXPECT_EQ(call(*state, "chat:delete-session", "session-c"), (Json{{"success", true}}));
  EXPECT_EQ(call(*state, "chat:archive-session", "session-b"), (Json{{"success", true}}));
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  // The slow save ends after both.
  ASSERT_TRUE(persist_app_store(state->store_path, *slow_copy).ok());
  EXPECT_FALSE(fs::exists(env.app_data() / "sessions" / "session-c.jsonl"));
  EXPECT_FALSE(fs::exists(env.app_data() / "sessions" / "session-b.jsonl"));
  state = testing::load_saved_state(env);
  EXPECT_EQ(ids_of(call(*state, "chat:get-sessions")), (std::vector<std::string>{"session-a"}));
  EXPECT_EQ(ids_of(call(*state, "chat:list-archived-sessions")), (std::vector<std::string>{"session-b"}));
}

TEST_F(SavedSessions, ASessionRenamedThenArchivedIsArchivedUnderItsNewTitle) {
  // The rename is not on disk yet when the archive moves the session's file.
  Json renamed = call(*state, "chat:rename-session", Json{{"sessionId", "session-b"}, {"title", "Renamed"}});
  EXPECT_EQ(renamed["session"]["title"], "Renamed");
  EXPECT_EQ(call(*state, "chat:archive-session", "session-b"), (Json{{"success", true}}));
  Json archived = call(*state, "chat:list-archived-sessions");
  ASSERT_EQ(ids_of(archived), (std::vector<std::string>{"session-b"}));
  EXPECT_EQ(archived[0]["title"], "Renamed");
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  state = testing::load_saved_state(env);
  EXPECT_EQ(call(*state, "chat:list-archived-sessions")[0]["title"], "Renamed");
  EXPECT_EQ(call(*state, "chat:unarchive-session", "session-b"), (Json{{"success", true}}));
  Json restored = call(*state, "chat:get-sessions");
  auto it = std::find_if(restored.begin(), restored.end(), [](const Json& e) { return e["id"] == "session-b"; });
  ASSERT_NE(it, restored.end());
  EXPECT_EQ((*it)["title"], "Renamed");
}

TEST_F(SavedSessions, ArchivingASessionNeverSavedKeepsItRestorable) {
  Json created = call(*state, "chat:create-session", "fresh");
  std::string id = created["id"];
  EXPECT_EQ(call(*state, "chat:archive-session", id), (Json{{"success", true}}));
  EXPECT_EQ(ids_of(call(*state, "chat:list-archived-sessions")), (std::vector<std::string>{id}));
  EXPECT_EQ(call(*state, "chat:unarchive-session", id), (Json{{"success", true}}));
  EXPECT_EQ(ids_of(call(*state, "chat:get-sessions"))[0], id);
}

TEST_F(SavedSessions, ClearingKeepsTheSessionAndNoSaveBringsTheLinesBack) {
  EXPECT_EQ(call(*state, "chat:clear-messages", "session-b"), (Json{{"success", true}}));
  EXPECT_EQ(call(*state, "chat:get-messages", "session-b"), Json::array());
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  state = testing::load_saved_state(env);
  EXPECT_EQ(ids_of(call(*state, "chat:get-sessions"))[0], "session-b");
  EXPECT_EQ(call(*state, "chat:get-messages", "session-b"), Json::array());
}

TEST_F(SavedSessions, ForkOfASavedSessionCarriesItsMessages) {
  Json fork = call(*state, "sessions:fork", Json{{"sessionId", "session-b"}});
  ASSERT_TRUE(fork["success"].get<bool>());
  std::string id = fork["session"]["id"];
  EXPECT_EQ(call(*state, "chat:get-messages", id).size(), 6u);
  EXPECT_EQ(call(*state, "sessions:fork", Json{{"sessionId", "nobody"}}),
            (Json{{"success", false}, {"error", "会话不存在"}}));
}

TEST_F(SavedSessions, CompactionOfASavedSessionArchivesAllButTheLastEight) {
  testing::write_saved_sessions(env, {{"long", "Long", "1700000000005", 20}, {"short", "Short", "1", 8}});
  state = testing::load_saved_state(env);
  Json usage = call(*state, "chat:get-context-usage", "long");
  EXPECT_EQ(usage["totalMessages"], 20);
  Json first = call(*state, "chat:compact-context", "long");
  EXPECT_EQ(first["compacted"], true);
  EXPECT_EQ(first["message"], "已归档 12 条历史消息，保留最近 8 条用于继续对话");
  EXPECT_EQ(first["usage"]["effectiveMessages"], 9);
  Json second = call(*state, "chat:compact-context", "long");
  EXPECT_EQ(second["message"], first["message"]);
  EXPECT_EQ(second["context"]["compactRounds"].get<int>(), first["context"]["compactRounds"].get<int>() + 1);
  EXPECT_EQ(call(*state, "chat:compact-context", "short")["message"],
            "当前仅有 8 条消息，至少需要超过 8 条消息才有可归档内容");
  EXPECT_EQ(call(*state, "chat:compact-context", Json(3))["message"],
            "当前仅有 0 条消息，至少需要超过 8 条消息才有可归档内容");
  Json empty = call(*state, "chat:get-context-usage", "");
  EXPECT_EQ(empty["totalMessages"], 0);
  EXPECT_TRUE(empty["compactUpdatedAt"].is_null());
}

// The session may also be named as {"sessionId": …}; an object that names
// none is refused with the reason, never answered for the empty session.
TEST_F(SavedSessions, ContextChannelsReadTheSessionFromAnObjectOrRefuseIt) {
  testing::write_saved_sessions(env, {{"long", "Long", "1700000000005", 20}});
  state = testing::load_saved_state(env);
  EXPECT_EQ(call(*state, "chat:get-context-usage", Json{{"sessionId", " long "}})["totalMessages"], 20);
  Json compacted = call(*state, "chat:compact-context", Json{{"sessionId", "long"}});
  EXPECT_EQ(compacted["compacted"], true) << compacted.dump();
  EXPECT_EQ(compacted["message"], "已归档 12 条历史消息，保留最近 8 条用于继续对话");
  const Json refused[] = {Json::object(), Json{{"sessionId", "  "}}, Json{{"sessionId", 7}}, Json{{"id", "long"}}};
  for (const char* channel : {"chat:compact-context", "chat:get-context-usage"}) {
    for (const Json& payload : refused) {
      SCOPED_TRACE(std::string(channel) + " " + payload.dump());
      EXPECT_EQ(call_error(*state, channel, payload), "缺少 sessionId：请给出会话 id");
    }
  }
}

TEST(ChatSessionOrder, TheKeptOrderFollowsAScriptedMixAndEqualsAFullStableSort) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::mt19937 random(7);
  std::vector<std::string> live;
  for (int step = 0; step < 300; ++step) {
    int action = static_cast<int>(random() % 6);
    if (live.empty() || action == 0 || action == 1) {
      Json created = call(*state, "chat:create-session", "s" + std::to_string(step));
      live.push_back(created["id"]);
    } else if (action == 2) {
      const std::string& id = live[random() % live.size()];
      call(*state, "chat:rename-session", Json{{"sessionId", id}, {"title", "t" + std::to_string(step)}});
    } else if (action == 3) {
      size_t at = random() % live.size();
      call(*state, "chat:delete-session", live[at]);
      live.erase(live.begin() + static_cast<long>(at));
    } else if (action == 4) {
      const std::string& id = live[random() % live.size()];
      call(*state, "chat:update-session-metadata", Json{{"sessionId", id}, {"metadata", {{"n", step}}}});
    } else {
      Json fork = call(*state, "sessions:fork", Json{{"sessionId", live[random() % live.size()]}});
      live.push_back(fork["session"]["id"]);
    }
  }
  bool current = false;
  std::vector<uint32_t> kept, sorted;
  visit_store(*state, [&](const AppStore& s) {
    current = chat_session_order_current(s);
    kept = s.chat_session_order.positions;
    sorted = sorted_chat_session_positions(s);
  });
  EXPECT_TRUE(current);
  EXPECT_EQ(kept, sorted);
  // A change made elsewhere leaves the kept order stale; the listing repairs it.
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    s.chat_sessions.front().updated_at = "9999999999999";
    return false;
  }));
  Json listed = call(*state, "chat:get-sessions");
  visit_store(*state, [&](const AppStore& s) { EXPECT_EQ(listed[0]["id"], s.chat_sessions.front().id); });
  wait_for_store_writer(*state, std::chrono::seconds(10));
}

TEST(ChatSessionOrder, TextOrderAndStoreOrderForTies) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    for (auto [id, at] : std::vector<std::pair<std::string, std::string>>{
             {"a", "1700000000000"}, {"b", "1700000000001"}, {"c", "9"}, {"d", "1700000000001"}}) {
      ChatSessionRecord r;
      r.id = id;
      r.updated_at = at;
      s.chat_sessions.push_back(r);
    }
    return false;
  }));
  EXPECT_EQ(ids_of(call(*state, "chat:get-sessions")), (std::vector<std::string>{"c", "b", "d", "a"}));
}

// The list is written straight from the records: the text the window and
// the daemon receive is, byte for byte, that of the sessions' value forms in
// list order, with every field a session may hold (metadata, stars,
// archived and deleted times, a title with quotes and a line break).
TEST(ChatSessionOrder, ListedTextIsTheSessionsValueFormsInListOrder) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::vector<ChatSessionRecord> sessions(3);
  sessions[0].id = "plain";
  sessions[0].updated_at = "1700000000000";
  sessions[1].id = "rich";
  sessions[1].title = "引号 \"quoted\"\n第二行";
  sessions[1].created_at = "1700000000001";
  sessions[1].updated_at = "1700000000002";
  sessions[1].starred = true;
  sessions[1].archived = true;
  sessions[1].archived_at = 1700000000003;
  sessions[1].metadata = Json{{"contextType", "note"},
                              {"contextId", nullptr},
                              {"isContextBound", true},
                              {"nested", {{"list", {1, 2.5, "三"}}}}};
  sessions[2].id = "deleted";
  sessions[2].updated_at = "1700000000001";
  sessions[2].deleted_at = 1700000000004;
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    s.chat_sessions = sessions;
    return false;
  }));
  auto answer = dispatch_ipc_channel(*state, "chat:get-sessions", nullptr);
  ASSERT_TRUE(answer.ok()) << answer.error();
  Json expected =
      Json::array({record_to_value(sessions[1]), record_to_value(sessions[2]), record_to_value(sessions[0])});
  EXPECT_EQ(json_compact_text(*answer), json_compact_text(expected));
  EXPECT_EQ(json_with_prewritten_expanded(*answer), expected);
  EXPECT_EQ(json_pretty_text(*answer), json_pretty_text(expected));
}

TEST(ContextSessions, GetOrCreateReusesCreateMakesNewAndFileTitlesByLastComponent) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  Json payload{{"contextType", "knowledge"}, {"contextId", "notes/a.md"}, {"title", "First"}};
  Json one = call(*state, "chat:getOrCreateContextSession", payload);
  payload["title"] = "Second";
  payload["workingDirectory"] = "/w";
  Json two = call(*state, "chat:getOrCreateContextSession", payload);
  EXPECT_EQ(one["id"], "context-session:knowledge:notes-a-md");
  EXPECT_EQ(two["id"], one["id"]);
  EXPECT_EQ(two["title"], "First");
  EXPECT_EQ(two["metadata"]["workingDirectory"], "/w");
  Json created1 =
      call(*state, "chat:create-context-session",
           Json{{"contextType", "advisor-discussion"}, {"contextId", "A"}, {"metadata", {{"memberSkillRef", "x"}}}});
  Json created2 =
      call(*state, "chat:create-context-session", Json{{"contextType", "advisor-discussion"}, {"contextId", "A"}});
  EXPECT_NE(created1["id"], created2["id"]);
  EXPECT_EQ(created1["metadata"]["advisorId"], "A");
  EXPECT_FALSE(created1["metadata"].contains("memberSkillRef"));
  Json listed =
      call(*state, "chat:list-context-sessions", Json{{"contextType", "advisor-discussion"}, {"contextId", " A "}});
  EXPECT_EQ(listed.size(), 2u);

  Json file = call(*state, "chat:getOrCreateFileSession", Json{{"filePath", "C:\\work\\plan.final.md"}});
  EXPECT_EQ(file["title"], "plan.final.md");
  EXPECT_EQ(file["metadata"]["contextType"], "file");
  Json root = call(*state, "chat:getOrCreateFileSession", Json::object());
  EXPECT_EQ(root["id"], "file-session:root");
  EXPECT_EQ(root["title"], "Untitled");
  Json diag = call(*state, "chat:create-diagnostics-session", Json::object());
  EXPECT_EQ(diag["id"], "context-session:diagnostics:developer-diagnostics");
  EXPECT_EQ(call(*state, "chat:create-diagnostics-session", nullptr)["id"], diag["id"]);
  wait_for_store_writer(*state, std::chrono::seconds(10));
}

TEST(ContextSessions, FileSessionTitles) {
  EXPECT_EQ(file_session_title("a/b/c.md"), "c.md");
  EXPECT_EQ(file_session_title("a\\b\\c.md"), "c.md");
  EXPECT_EQ(file_session_title(""), "Untitled");
  EXPECT_EQ(file_session_title("/"), "Untitled");
  EXPECT_EQ(file_session_title("a/.."), "Untitled");
}

TEST(EditorBinding, ScopesPathsMetadataAndTheInitialContext) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto bind = [&](Json session, Json metadata = nullptr) {
    Json payload{{"session", session}};
    if (!metadata.is_null()) payload["metadata"] = metadata;
    return dispatch_ipc_channel(*state, "chat:bind-editor-session", payload);
  };
  Json file{{"scope", " File "}, {"contextType", ""}, {"contextId", "notes/a.md"}, {"targetPath", "x.md"}};
  auto bound = bind(file, Json{{"editorBindingVersion", 3}, {"runtimeId", "r"}});
  ASSERT_TRUE(bound.ok()) << bound.error();
  EXPECT_EQ((*bound)["id"], "file-session:notes-a-md");
  EXPECT_EQ((*bound)["title"], "a");
  const Json& meta = (*bound)["metadata"];
  EXPECT_EQ(meta["editorBindingScope"], "file");
  EXPECT_EQ(meta["editorBindingVersion"], 3);
  EXPECT_EQ(meta["associatedFilePath"], "x.md");
  EXPECT_EQ(meta["initialContext"], "当前聊天窗口正处于文件模式，正在编辑的文件文件路径是x.md");
  auto again = bind(file);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE((*again)["metadata"].contains("runtimeId"));
  EXPECT_EQ((*again)["metadata"]["editorBindingVersion"], 1);

  auto context = bind(
      Json{{"scope", "Context"}, {"contextType", "  "}, {"contextId", " pkg-1 "}, {"initialContext", " Custom text "}});
  ASSERT_TRUE(context.ok());
  EXPECT_EQ((*context)["id"], "context-session:file:pkg-1");
  EXPECT_EQ((*context)["metadata"]["contextId"], " pkg-1 ");
  EXPECT_EQ((*context)["metadata"]["initialContext"], "Custom text");

  EXPECT_EQ(bind(Json{{"scope", " Package "}, {"contextType", ""}, {"contextId", "x"}}).error(),
            "unsupported editor chat binding scope:  Package ");
  EXPECT_EQ(bind(Json{{"scope", "file"}, {"filePath", "   "}, {"contextType", ""}, {"contextId", "a"}}).error(),
            "filePath is required for file-bound editor chat");
  EXPECT_EQ(bind(Json{{"scope", "context"}, {"contextType", "t"}, {"contextId", " "}}).error(),
            "contextId is required for context-bound editor chat");
  auto null_payload = dispatch_ipc_channel(*state, "chat:bind-editor-session", nullptr);
  ASSERT_FALSE(null_payload.ok());
  EXPECT_TRUE(null_payload.error().starts_with("invalid editor chat binding payload: ")) << null_payload.error();
  wait_for_store_writer(*state, std::chrono::seconds(10));
}

TEST(ChatSessionRouter, TakesExactlyItsNamesAndPayloadConventions) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  for (const char* foreign : {"chat:get-session", "chat:Get-sessions", "chat:get-sessions ", "chat:send-message"})
    EXPECT_FALSE(channel_handled(route_family(kChatSessionsWanderFamily, *state, foreign, nullptr))) << foreign;
  EXPECT_EQ(call(*state, "sessions:get", nullptr), Json(nullptr));
  Json created = call(*state, "chat:create-session", Json(42));
  EXPECT_EQ(created["title"], "New Chat");
  EXPECT_EQ(call(*state, "chat:create-session", "  Hello ")["title"], "Hello");
  // The wander names are this family's too; with no material they draw nothing.
  EXPECT_EQ(call(*state, "wander:get-random", Json::object()), Json::array());
  EXPECT_EQ(call(*state, "wander:brainstorm", Json::object())["error"],
            "可用于漫步的素材不足 3 条，请先采集更多内容。");
  EXPECT_EQ(call(*state, "wander:list-history", Json::object()), Json::array());
  EXPECT_EQ(call(*state, "wander:delete-history", "none"), (Json{{"success", true}}));
  EXPECT_EQ(call(*state, "wander:get-guided-items", Json::object())["items"], Json::array());
  wait_for_store_writer(*state, std::chrono::seconds(10));
}

TEST(ChatSessionRouter, TranscriptLimitsAndChatRooms) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    ChatSessionRecord session;
    session.id = "s1";
    session.updated_at = "1";
    s.chat_sessions.push_back(session);
    mark_session_records_whole(s, "s1");
    for (int i = 0; i < 5; ++i) {
      SessionTranscriptRecord r;
      r.id = "t" + std::to_string(i);
      r.session_id = "s1";
      r.created_at = i;
      s.session_transcript_records.push_back(r);
    }
    ChatRoomRecord room;
    room.id = "r1";
    room.name = "   ";
    room.created_at = "5";
    s.chat_rooms.push_back(room);
    for (auto [id, ts] : std::vector<std::pair<std::string, std::string>>{{"b", "1970-01-01T00:00:01Z"},
                                                                          {"a", "1000"},
                                                                          {"c", "junk"}}) {
      ChatRoomMessageRecord m;
      m.id = id;
      m.room_id = "r1";
      m.role = "user";
      m.timestamp = ts;
      s.chatroom_messages.push_back(m);
    }
    return false;
  }));
  EXPECT_EQ(call(*state, "sessions:get-transcript", Json{{"sessionId", "s1"}, {"limit", 2}}).size(), 2u);
  for (Json limit : {Json(-1), Json(1.5), Json("2"), Json(0)})
    EXPECT_EQ(call(*state, "sessions:get-transcript", Json{{"sessionId", "s1"}, {"limit", limit}}).size(), 5u);
  Json room = call(*state, "sessions:get-transcript", Json{{"sessionId", "chatroom:r1"}});
  ASSERT_EQ(room.size(), 3u);
  EXPECT_EQ(contents_of(room).size(), 3u);
  EXPECT_EQ(room[0]["payload"]["timestamp"], "junk");
  EXPECT_EQ(room[1]["payload"]["timestamp"], "1000");
  EXPECT_EQ(room[2]["payload"]["timestamp"], "1970-01-01T00:00:01Z");
  EXPECT_EQ(room[2]["id"].get<int64_t>(), room[1]["id"].get<int64_t>() + 1);
  Json list = call(*state, "sessions:list");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "chatroom:r1");
  EXPECT_EQ(list[0]["chatSession"]["title"], "Creative Chat");
}

}  // namespace
}  // namespace zarvo
