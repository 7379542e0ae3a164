// The memory maintenance pass against the scripted model: the skip rule, the
// request, the answers it reads (JSON, no JSON, an array), the actions it
// applies with their history, the status it writes, and the recent
// conversations it shows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_list_texts.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "helpers/time_ids.h"
#include "memory/maintenance_actions.h"
#include "memory/maintenance_status_file.h"
#include "memory/memory_files.h"
#include "memory/memory_index.h"
#include "memory/memory_maintenance.h"
#include "memory/recent_conversations.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

#include "memory_index_rows.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;
using testing::openai_json_answer;

UserMemoryRecord memory(const std::string& id, const std::string& content, std::optional<std::string> status = {}) {
  UserMemoryRecord m;
  m.id = id;
  m.content = content;
  m.type = "fact";
  m.created_at = 1000;
  m.status = std::move(status);
  return m;
}

TEST(MaintenanceActions, EachActionAsTheModelGivesIt) {
  AppStore store;
  store_list<UserMemoryRecord>(store) = {memory("m1", "one"), memory("m2", "two", "archived"), memory("m3", "three")};
  store_list<UserMemoryRecord>(store)[0].origin_id = "origin";
  const std::vector<Json> actions = {
      Json{{"type", " create "}, {"content", "  new  "}, {"tags", Json{1, "", " t "}}},
      Json{{"type", "create"}, {"content", "   "}},
      Json{{"type", "Create"}, {"content", "capital"}},
      Json{{"type", "create"}, {"content", "c2"}, {"confidence", "0.9"}, {"source", nullptr}},
      Json{{"type", "archive"}, {"targetMemoryId", "m2"}},
      Json{{"type", "update"}, {"targetMemoryId", "m1"}, {"confidence", -0.2}, {"tags", Json::array()}},
      Json{{"type", "update"}, {"targetMemoryId", "missing"}},
      Json{{"type", "noop"}},
      Json("not an object"),
      Json{{"type", "delete"}, {"targetMemoryId", "m3"}, {"reason", "dup"}},
      Json{{"type", "delete"}, {"targetMemoryId", "m3"}},
  };
  MaintenanceCounts counts;
  apply_maintenance_actions_to_store(store, actions, "periodic", counts);
  EXPECT_EQ(counts.applied, 3);
  EXPECT_EQ(counts.archived, 1);
  EXPECT_EQ(counts.deleted, 1);

  const auto& memories = store_list<UserMemoryRecord>(std::as_const(store));
  ASSERT_EQ(memories.size(), 4u);
  EXPECT_EQ(memories[0].confidence, 0.0);
  EXPECT_TRUE(memories[0].tags.empty());
  EXPECT_EQ(memories[1].status, "archived");
  EXPECT_FALSE(memories[1].archive_reason);
  const UserMemoryRecord& created = memories[2];
  EXPECT_EQ(created.content, "new");
  EXPECT_EQ(created.tags, (std::vector<std::string>{"", " t "}));
  EXPECT_EQ(created.type, "general");
  EXPECT_EQ(created.scope, "user");
  EXPECT_EQ(created.confidence, 0.75);
  EXPECT_EQ(created.source, (Json{{"kind", "memory_maintenance"}, {"reason", "periodic"}}));
  EXPECT_EQ(memories[3].confidence, 0.9);
  EXPECT_EQ(memories[3].source, Json(nullptr));
  // Two creates in one pass never share an id.
  EXPECT_NE(created.id, memories[3].id);

  const auto& history = store_list<MemoryHistoryRecord>(std::as_const(store));
  ASSERT_EQ(history.size(), 5u);
  EXPECT_EQ(history[0].action, "create");
  EXPECT_FALSE(history[0].before);
  EXPECT_EQ(history[2].action, "archive");
  EXPECT_EQ(history[2].archived_memory_id, "m2");
  EXPECT_EQ(history[3].action, "update");
  EXPECT_EQ(history[3].origin_id, "origin");
  EXPECT_EQ(history[4].action, "delete");
  EXPECT_EQ(history[4].reason, "dup");
  EXPECT_TRUE(history[4].before);
  EXPECT_FALSE(history[4].after);
}

TEST(RecentConversations, NewestRealConversationsWithTheirFirstMessages) {
  auto session = [](std::string id, std::string updated, std::optional<Json> metadata = {}) {
    ChatSessionRecord s;
    s.id = std::move(id);
    s.title = "t-" + s.id;
    s.updated_at = std::move(updated);
    s.metadata = std::move(metadata);
    return s;
  };
  std::vector<ChatSessionRecord> sessions = {
      session("diag", "90", Json{{"contextType", "DiAgnostics"}}),
      session("ctx", "95"),
      session("context-session:x", "99"),
      session("empty", "98"),
      session("a", "80", Json{{"contextType", " team "}}),
      session("b", "70"),
      session("c", "70"),
      session("d", "60"),
      session("e", "50"),
      session("f", "40"),
      session("odd", "not a number"),
  };
  std::vector<ChatMessageRecord> messages;
  auto add = [&](const std::string& session_id, std::string content) {
    ChatMessageRecord m;
    m.session_id = session_id;
    m.role = "user";
    m.content = std::move(content);
    m.created_at = "7";
    messages.push_back(std::move(m));
  };
  for (const char* id : {"diag", "ctx", "context-session:x", "b", "c", "d", "e", "f", "odd"}) add(id, "hi");
  for (int i = 0; i < 10; ++i) add("a", i == 0 ? std::string(181, 'x') : "m" + std::to_string(i));

  std::vector<Json> recent = build_recent_conversations(sessions, messages);
  ASSERT_EQ(recent.size(), 5u);
  std::vector<std::string> ids;
  for (const Json& c : recent) ids.push_back(c["sessionId"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"ctx", "a", "b", "c", "d"}));
  EXPECT_EQ(recent[0]["contextType"], "unknown");
  EXPECT_EQ(recent[1]["contextType"], "team");
  EXPECT_EQ(recent[1]["messageCount"], 6);
  EXPECT_EQ(recent[1]["messages"][0]["content"], std::string(179, 'x') + "…");
  EXPECT_EQ(recent[1]["messages"][5]["content"], "m5");
  EXPECT_EQ(recent[0]["messages"][0], (Json{{"content", "hi"}, {"role", "user"}, {"timestamp", "7"}}));

  EXPECT_EQ(parse_i64_or_zero(" +42 "), 42);
  EXPECT_EQ(parse_i64_or_zero("-"), 0);
  EXPECT_EQ(parse_i64_or_zero("99999999999999999999"), 0);
}

class MaintenancePass : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json{{"workspace_dir", (env.home() / "work").string()},
                                                   {"api_endpoint", provider.base_url()},
                                                   {"model_name", "m"},
                                                   {"api_key", "k"}});
  }
  void put(std::vector<UserMemoryRecord> memories, size_t history_entries = 0) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
      store_list<UserMemoryRecord>(s) = std::move(memories);
      for (size_t i = 0; i < history_entries; ++i) {
        MemoryHistoryRecord e;
        e.id = "h" + std::to_string(i);
        e.memory_id = "m";
        e.origin_id = "m";
        e.action = "create";
        e.timestamp = static_cast<int64_t>(i);
        store_list<MemoryHistoryRecord>(s).push_back(std::move(e));
      }
      return true;
    }));
  }
  Json run(const std::string& reason) {
    auto outcome = run_memory_maintenance(*state, reason);
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    return outcome.ok() ? outcome.value() : Json();
  }
  std::string prompt_of(size_t request) {
    return provider.requests().at(request).json()["messages"][1]["content"].get<std::string>();
  }
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state;
};

TEST_F(MaintenancePass, APeriodicPassWithNothingToMaintainIsSkipped) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", std::nullopt));
  const int64_t before = now_millis();
  Json outcome = run("periodic");
  EXPECT_TRUE(provider.requests().empty());
  EXPECT_EQ(outcome["skipped"], true);
  EXPECT_EQ(outcome["reason"], "no-pending-memory-changes");
  EXPECT_EQ(outcome["status"]["lastSummary"], "Memory maintenance skipped; no pending memory changes.");
  EXPECT_GE(outcome["status"]["nextScheduledAt"].get<int64_t>(), before + 5'400'000);
  EXPECT_EQ(read_maintenance_status(*state).value().value()["lastReason"], "periodic");

  // One history entry is enough to call the model; a count stored as a
  // float does not count.
  put({}, 1);
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 3.0}}).ok());
  provider.script({FakeReply::json(openai_json_answer(R"({"summary":"ok","actions":[]})"))});
  Json completed = run("periodic");
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(completed["lastSummary"], "ok");
  EXPECT_GE(completed["nextScheduledAt"].get<int64_t>(), before + 1'800'000);
  EXPECT_EQ(completed.size(), 15u);
}

TEST_F(MaintenancePass, TheRequestCarriesTheInstructionTheMemoriesAndTheNewestHistory) {
  put({memory("m1", "我喜欢周末去露营"), memory("m2", "旧的记忆", "archived")}, 250);
  provider.script({FakeReply::json(
      openai_json_answer(R"({"summary":"done","actions":[{"type":"archive","targetMemoryId":"m1","reason":"old"},)"
                         R"({"type":"create","content":"新记忆"}]})"))});
  Json status = run("manual");
  ASSERT_EQ(provider.requests().size(), 1u);
  Json body = provider.requests()[0].json();
  EXPECT_EQ(body["messages"][0]["content"],
            "You are the background long-term memory maintenance manager for Zarvo. Output strict JSON only.");
  EXPECT_EQ(body["response_format"], (Json{{"type", "json_object"}}));
  const std::string prompt = prompt_of(0);
  EXPECT_NE(prompt.find("我喜欢周末去露营"), std::string::npos);
  EXPECT_NE(prompt.find("旧的记忆"), std::string::npos);
  EXPECT_NE(prompt.find("Trigger: manual"), std::string::npos);
  // Only the newest 200 entries go into the prompt.
  EXPECT_NE(prompt.find("entries (200, oldest first)"), std::string::npos);
  EXPECT_EQ(prompt.find("\"h49\""), std::string::npos);
  EXPECT_NE(prompt.find("\"h50\""), std::string::npos);

  EXPECT_EQ(status["applied"], 1);
  EXPECT_EQ(status["archived"], 1);
  EXPECT_EQ(status["lastReason"], "manual");
  EXPECT_EQ(status["pendingMutations"], 0);
  auto memories = with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
  ASSERT_EQ(memories.size(), 3u);
  EXPECT_EQ(memories[0].status, "archived");
  EXPECT_EQ(memories[2].content, "新记忆");
  // The files and the index follow.
  auto diagnostics = dispatch_ipc_channel(*state, "memory:diagnostics", Json::object());
  EXPECT_EQ(diagnostics.value()["indexedCount"], 3);
  EXPECT_EQ(diagnostics.value()["fingerprintMatches"], true);
  EXPECT_TRUE(std::filesystem::exists(memory_dir(*state).value() / "catalog.json"));
}

// A pass's creates, updates and archives are told to the store's account
// of memory changes: the store writer turns into text only those memories
// and the new history entries, and the store on the disk is a whole save's.
TEST_F(MaintenancePass, ItsChangesReachTheStoreAsTheirOwnTexts) {
  std::vector<UserMemoryRecord> many;
  for (int i = 0; i < 300; ++i) many.push_back(memory("m" + std::to_string(i), "记忆 " + std::to_string(i)));
  put(std::move(many), 300);
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
  const uint64_t made_before = state->store_writer->list_texts->texts_made.load();
  provider.script({FakeReply::json(openai_json_answer(
      R"({"summary":"done","actions":[{"type":"update","targetMemoryId":"m10","content":"改过"},)"
      R"({"type":"archive","targetMemoryId":"m200","reason":"old"},{"type":"create","content":"新记忆"}]})"))});
  (void)run("manual");
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
  // Three memories and three history entries, not the 600 elements.
  EXPECT_LE(state->store_writer->list_texts->texts_made.load() - made_before, 6u);
  const std::filesystem::path whole = env.root() / "whole" / "zarvo-state.json";
  ASSERT_TRUE(
      persist_app_store(whole, with_store(*state, [](const AppStore& s) { return clone_app_store(s); }).value()).ok());
  EXPECT_TRUE(testing::read_store_text(state->store_path) == testing::read_file(whole));
}

// After the answer, the memory files and the index are what a whole write
// and a whole rebuild make, whatever the actions did; only what the actions
// touched is written again: with no action the catalog is not replaced and
// no index row is written.
TEST_F(MaintenancePass, AfterTheAnswerTheFilesAndTheIndexAreWholeOnesWrittenOnlyWhereChanged) {
  struct Case {
    const char* name;
    const char* answer;
    std::vector<std::string> rows_written;
    bool catalog_kept;
  };
  const std::vector<Case> cases = {
      {"no action", R"({"summary":"nothing","actions":[]})", {}, true},
      {"unusable actions", R"({"actions":[{"type":"update","targetMemoryId":"missing"},{"type":"noop"}]})", {}, true},
      {"update, archive, create",
       R"({"actions":[{"type":"update","targetMemoryId":"m3","content":"改过"},)"
       R"({"type":"archive","targetMemoryId":"m5"},{"type":"create","content":"新记忆"}]})",
       {"m3", "m5", "new"},
       false},
      {"delete", R"({"actions":[{"type":"delete","targetMemoryId":"m7"}]})", {}, false},
  };
  for (const auto& c : cases) {
    std::vector<UserMemoryRecord> held;
    for (int i = 0; i < 10; ++i) held.push_back(memory("m" + std::to_string(i), "记忆 " + std::to_string(i)));
    put(std::move(held), 3);
    const std::filesystem::path folder = memory_dir(*state).value();
    const std::filesystem::path index = folder / "index.sqlite";
    ASSERT_TRUE(sync_memory_index(*state).ok()) << c.name;
    ASSERT_TRUE(write_memory_files(*state, with_store(*state, copy_memory_lists).value()).ok()) << c.name;
    // Memories added through the channel, as the pass usually finds them.
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(dispatch_ipc_channel(*state, "memory:add", Json{{"content", "新加 " + std::to_string(i)}}).ok());
    testing::sql_exec(index,
                      "DROP TABLE IF EXISTS written_rows; CREATE TABLE written_rows (id TEXT);"
                      "CREATE TRIGGER IF NOT EXISTS note_written AFTER INSERT ON memory_records_index "
                      "BEGIN INSERT INTO written_rows VALUES (NEW.id); END");
    struct stat before {};
    ASSERT_EQ(::stat((folder / "catalog.json").c_str(), &before), 0);
    provider.script({FakeReply::json(openai_json_answer(c.answer))});
    (void)run("manual");

    std::vector<std::string> written;
    for (const auto& id : testing::sql_rows(index, "SELECT id FROM written_rows"))
      written.push_back(id.rfind("memory-", 0) == 0 ? "new" : id);
    EXPECT_EQ(written, c.rows_written) << c.name;
    if (c.catalog_kept) {
      struct stat after {};
      ASSERT_EQ(::stat((folder / "catalog.json").c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    }
    testing::sql_exec(index, "DROP TRIGGER note_written; DROP TABLE written_rows");

    const MemoryListCopies lists = with_store(*state, copy_memory_lists).value();
    const std::filesystem::path whole = env.root() / ("whole-" + std::string(c.name));
    ASSERT_TRUE(write_memory_files_in(whole, lists.memories, lists.history).ok());
    for (const char* file : {"catalog.json", "history.json"})
      EXPECT_EQ(testing::read_file(folder / file), testing::read_file(whole / file)) << c.name << " " << file;
    // The summary but its time line.
    auto without_time = [](std::string text) { return text.substr(text.find("\n\n", text.find('\n') + 2)); };
    EXPECT_EQ(without_time(testing::read_file(folder / "MEMORY.md")),
              without_time(testing::read_file(whole / "MEMORY.md")))
        << c.name;
    ASSERT_TRUE(rebuild_memory_index_at(whole / "index.sqlite", lists.memories).ok());
    for (const char* query :
         {"SELECT * FROM memory_records_index ORDER BY id",
          "SELECT id, content, memory_type, tags, search_text FROM memory_records_fts ORDER BY 1, 2"})
      EXPECT_EQ(testing::sql_rows(index, query), testing::sql_rows(whole / "index.sqlite", query)) << c.name;
  }
}

// With no model configured a pass fails with the model call's own text
// before any request, and nothing changes: status, memories, files.
TEST_F(MaintenancePass, WithNoModelConfiguredItFailsAsTheCallWouldAndChangesNothing) {
  put({memory("m1", "一条记忆"), memory("m2", "旧的", "archived")}, 3);
  ASSERT_TRUE(write_memory_files(*state, with_store(*state, copy_memory_lists).value()).ok());
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 6}}).ok());
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    store_settings(s).erase("api_endpoint");
    store_settings(s).erase("model_name");
    return true;
  }));
  const std::filesystem::path folder = memory_dir(*state).value();
  std::vector<std::string> files;
  for (const char* name : {"catalog.json", "history.json", "MEMORY.md", "maintenance-status.json"})
    files.push_back(testing::read_file(folder / name));
  const auto memories = with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
  auto failed = run_memory_maintenance(*state, "manual");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "当前未配置可用模型");
  // A failed call as any other: the passes changes start wait.
  EXPECT_EQ(run("mutation")["reason"], "model-call-failed-recently");
  EXPECT_TRUE(provider.requests().empty());
  size_t i = 0;
  for (const char* name : {"catalog.json", "history.json", "MEMORY.md", "maintenance-status.json"})
    EXPECT_EQ(testing::read_file(folder / name), files[i++]) << name;
  EXPECT_EQ(with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value(), memories);
}

TEST_F(MaintenancePass, AnswersItCannotUse) {
  put({memory("m1", "one")});
  struct Case {
    std::string answer;
    Json summary;
  };
  const std::vector<Case> cases = {
      {"not json at all", "memory-maintenance:no-parse"},
      {"[1, 2]", "Memory maintenance completed."},
      {R"({"summary": ""})", ""},
      {R"({"summary": 3})", "Memory maintenance completed."},
  };
  for (const auto& c : cases) {
    provider.script({FakeReply::json(openai_json_answer(c.answer))});
    // Five minutes after a moment of the run, however long the run took.
    const int64_t before = now_millis();
    Json status = run("query-after");
    const int64_t after = now_millis();
    EXPECT_EQ(status["lastSummary"], c.summary) << c.answer;
    EXPECT_EQ(status["applied"], 0) << c.answer;
    EXPECT_GE(status["nextScheduledAt"].get<int64_t>(), before + 300'000) << c.answer;
    EXPECT_LE(status["nextScheduledAt"].get<int64_t>(), after + 300'000) << c.answer;
  }
  EXPECT_EQ(read_maintenance_status(*state).value().value()["raw"], (Json{{"summary", 3}}));

  // A failing model changes nothing and answers its error.
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 2}}).ok());
  provider.script({FakeReply::error(400, "boom")});
  auto failed = run_memory_maintenance(*state, "manual");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(read_maintenance_status(*state).value().value(), (Json{{"pendingMutations", 2}}));
}

// With the model failing, the pass the fifth pending change starts fails
// once; the changes after it do not show the model every memory again (the
// pending count stays) until the settings change or the back-off passes. A
// manual pass still asks, and a success ends the back-off.
TEST_F(MaintenancePass, AfterAFailedCallChangesWaitForNewSettingsBeforeAskingAgain) {
  state->store_writer->quiet_period = std::chrono::milliseconds(1);
  put({memory("m1", "one")});
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 4}}).ok());
  // Replies in order of arrival: two failures, then answers.
  provider.script({FakeReply::error(503, "down"), FakeReply::error(503, "still down"),
                   FakeReply::json(openai_json_answer(R"({"actions":[]})"))});
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(dispatch_ipc_channel(*state, "memory:add", Json{{"content", "记忆 " + std::to_string(i)}}).ok());
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(read_maintenance_status(*state).value().value()["pendingMutations"], 7);
  Json skipped = run("mutation");
  EXPECT_EQ(skipped["skipped"], true);
  EXPECT_EQ(skipped["reason"], "model-call-failed-recently");
  EXPECT_EQ(provider.requests().size(), 1u);

  // Another model set: the next change asks again.
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    store_settings(s)["model_name"] = "m2";
    return true;
  }));
  EXPECT_FALSE(run_memory_maintenance(*state, "mutation").ok());
  EXPECT_EQ(provider.requests().size(), 2u);
  EXPECT_EQ(run("mutation")["skipped"], true);
  // A manual pass is asked for: it runs, and its success ends the back-off.
  EXPECT_EQ(run("manual")["pendingMutations"], 0);
  EXPECT_EQ(provider.requests().size(), 3u);
  EXPECT_FALSE(run("mutation").contains("skipped"));
  EXPECT_EQ(provider.requests().size(), 4u);
}

TEST_F(MaintenancePass, TheManualChannelAnswersTheStatus) {
  provider.script({FakeReply::json(openai_json_answer(R"({"summary":"nothing","actions":[]})"))});
  auto answer = dispatch_ipc_channel(*state, "memory:maintenance-run", Json::object());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["lastSummary"], "nothing");
  EXPECT_EQ(provider.requests().size(), 1u);  // no memories, still asked
  auto status = dispatch_ipc_channel(*state, "memory:maintenance-status", Json::object());
  EXPECT_EQ(status.value()["lastReason"], "manual");
}

// A pass whose answer comes after the person has left its space (the model
// held while the window switches to another space): none of its actions
// reach the memories of the space now open, the pass says why, and the
// space it began in is as it was when entered again.
TEST_F(MaintenancePass, AnAnswerThatComesAfterTheSpaceWasLeftChangesNoMemoryOfAnother) {
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  auto kept = send("memory:add", Json{{"content", "first-space-memory"}});
  ASSERT_TRUE(kept.ok()) << kept.error();
  const std::string kept_id = kept.value()["id"];
  const std::string first = send("spaces:list", Json::object()).value()["activeSpaceId"];
  auto made = send("spaces:create", Json{{"name", "另一个空间"}});
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string other = made.value()["space"]["id"];
  ASSERT_TRUE(send("spaces:switch", Json(first)).ok());
  auto other_memory = [&] {
    EXPECT_TRUE(send("spaces:switch", Json(other)).ok());
    auto added = send("memory:add", Json{{"content", "other-space-memory"}});
    EXPECT_TRUE(added.ok()) << added.error();
    EXPECT_TRUE(send("spaces:switch", Json(first)).ok());
    return added.ok() ? added.value().value("id", "") : std::string();
  }();

  std::promise<void> answer;
  FakeReply held = FakeReply::json(
      openai_json_answer(R"({"summary":"done","actions":[{"type":"create","content":"made-from-the-first-space"},)"
                         R"({"type":"update","targetMemoryId":")" +
                         other_memory +
                         R"(","content":"changed-by-the-first-spaces-pass"},)"
                         R"({"type":"archive","targetMemoryId":")" +
                         kept_id + R"(","reason":"old"}]})"));
  held.held = answer.get_future().share();
  provider.script({held});
  std::optional<Result<Json>> outcome;
  std::thread pass([&] { outcome.emplace(send("memory:maintenance-run", Json::object())); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (provider.request_count() == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(provider.request_count(), 1u);
  auto away = send("spaces:switch", Json(other));
  answer.set_value();
  pass.join();
  ASSERT_TRUE(away.ok()) << away.error();
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->ok()) << outcome->value().dump();
  EXPECT_NE(outcome->error().find("离开原来的空间"), std::string::npos) << outcome->error();
  const std::string here = send("memory:list", Json::object()).value().dump() +
                           send("memory:archived", Json::object()).value().dump() +
                           send("memory:history", Json::object()).value().dump();
  EXPECT_NE(here.find("other-space-memory"), std::string::npos) << here;
  EXPECT_EQ(here.find("made-from-the-first-space"), std::string::npos) << here;
  EXPECT_EQ(here.find("changed-by-the-first-spaces-pass"), std::string::npos) << here;
  ASSERT_TRUE(send("spaces:switch", Json(first)).ok());
  const std::string there = send("memory:list", Json::object()).value().dump();
  EXPECT_NE(there.find("first-space-memory"), std::string::npos) << there;
  EXPECT_EQ(send("memory:archived", Json::object()).value(), Json::array());
  EXPECT_EQ(there.find("made-from-the-first-space"), std::string::npos) << there;
}

}  // namespace
}  // namespace zarvo
