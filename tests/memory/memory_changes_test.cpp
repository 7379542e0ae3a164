// The memory change channels through the dispatcher: what add, update,
// archive and delete store and answer, the files they rewrite, adds running
// together, and the pass an add or delete starts at five pending memories.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "json/json_parse.h"
#include "memory/maintenance_status_file.h"
#include "memory/memory_changes.h"
#include "memory/memory_files.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class MemoryChanges : public ::testing::Test {
 protected:
  void SetUp() override { start(Json{{"workspace_dir", (env.home() / "work").string()}}); }
  void start(Json settings) { state = testing::make_test_app_state(env, std::move(settings)); }
  Json call(std::string_view channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << answer.error();
    return answer.ok() ? answer.value() : Json();
  }
  std::vector<UserMemoryRecord> memories() {
    return with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
  }
  std::vector<MemoryHistoryRecord> history() {
    return with_store(*state, [](const AppStore& s) { return store_list<MemoryHistoryRecord>(s); }).value();
  }
  Json file_json(const char* name) {
    auto text = read_file_text(memory_dir(*state).value() / name);
    EXPECT_TRUE(text.ok()) << name;
    return text.ok() ? parse_bounded_json(text.value()).value() : Json();
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MemoryChanges, AddFillsTheDefaultsAndRecordsTheCreate) {
  Json added = call("memory:add", Json::object());
  EXPECT_EQ(added["content"], "");
  EXPECT_EQ(added["type"], "general");
  EXPECT_EQ(added["scope"], "user");
  EXPECT_EQ(added["spaceId"], "default");
  EXPECT_EQ(added["source"], (Json{{"kind", "tool"}}));
  EXPECT_EQ(added["confidence"], 0.75);
  EXPECT_EQ(added["revision"], 1);
  EXPECT_EQ(added["status"], "active");
  EXPECT_TRUE(added["id"].get<std::string>().starts_with("memory-"));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].action, "create");
  EXPECT_FALSE(history()[0].before);
  EXPECT_EQ(history()[0].origin_id, added["id"]);

  Json second = call("memory:add", Json{{"content", " 露营 "},
                                        {"memoryType", "hobby"},
                                        {"category", "project"},
                                        {"tags", "a, ,b"},
                                        {"confidence", 1.5},
                                        {"source", nullptr}});
  EXPECT_EQ(second["content"], "露营");
  EXPECT_EQ(second["type"], "hobby");
  EXPECT_EQ(second["scope"], "project");
  EXPECT_EQ(second["tags"], (Json{"a", "b"}));
  EXPECT_EQ(second["confidence"], 1.5);
  EXPECT_TRUE(second["source"].is_null());
  EXPECT_NE(second["id"], added["id"]);

  // The files follow the store: every memory in the catalog, every change
  // in the history, the active ones in MEMORY.md.
  EXPECT_EQ(file_json("catalog.json")["memories"].size(), 2u);
  EXPECT_EQ(file_json("history.json")["items"].size(), 2u);
  auto markdown = read_file_text(memory_dir(*state).value() / "MEMORY.md");
  EXPECT_NE(markdown.value().find("- [hobby] 露营"), std::string::npos);
  EXPECT_EQ(file_json("maintenance-status.json")["pendingMutations"], 2);
}

TEST_F(MemoryChanges, UpdatePatchesFieldByField) {
  const std::string id = call("memory:add", Json{{"content", "c"}, {"tags", Json{"x"}}, {"spaceId", "s"}})["id"];
  struct Case {
    const char* name;
    Json patch;
    const char* key;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"confidence above one", {{"confidence", 1.5}}, "confidence", 1.0},
      {"confidence below zero", {{"confidence", -2}}, "confidence", 0.0},
      {"confidence as text", {{"confidence", "0.3"}}, "confidence", 0.3},
      {"confidence text with a blank", {{"confidence", " 0.9"}}, "confidence", 0.3},
      {"confidence not a number", {{"confidence", "high"}}, "confidence", 0.3},
      {"tags as comma text", {{"tags", "a,b,,c"}}, "tags", Json{"a", "b", "c"}},
      {"tags absent", {{"content", "d"}}, "tags", Json{"a", "b", "c"}},
      {"tags null", {{"tags", nullptr}}, "tags", Json::array()},
      {"category is no scope", {{"category", "project"}}, "scope", "user"},
      {"blank space id", {{"spaceId", "  "}}, "spaceId", nullptr},
      {"source replaced", {{"source", 7}}, "source", 7},
  };
  int64_t revision = 1;
  for (const auto& c : cases) {
    Json patch = c.patch;
    patch["memoryId"] = id;
    Json updated = call("memory:update", patch);
    EXPECT_EQ(updated[c.key], c.expected) << c.name;
    EXPECT_EQ(updated["revision"], ++revision) << c.name;
  }
  EXPECT_EQ(history().back().action, "update");
  EXPECT_TRUE(history().back().before);

  auto missing = dispatch_ipc_channel(*state, "memory:update", Json{{"id", "nope"}, {"memoryId", id}});
  EXPECT_EQ(missing.error(), "memory not found: nope");
  EXPECT_EQ(dispatch_ipc_channel(*state, "memory:update", Json::object()).error(), "memory not found: ");
}

TEST_F(MemoryChanges, ArchiveAndDeleteArchiveAndAnUnsetRevisionBecomesTwo) {
  const std::string a = call("memory:add", Json{{"content", "a"}})["id"];
  const std::string b = call("memory:add", Json{{"content", "b"}})["id"];
  EXPECT_EQ(call("memory:archive", Json{{"memoryId", a}}), (Json{{"success", true}}));
  EXPECT_EQ(call("memory:delete", Json(b)), (Json{{"success", true}}));
  // Only a bare id or "id" names the memory to delete.
  EXPECT_EQ(call("memory:delete", Json{{"memoryId", a}}), (Json{{"success", true}}));
  auto all = memories();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].archive_reason, "manual-archive");
  EXPECT_EQ(all[1].archive_reason, "manual-delete");
  EXPECT_EQ(call("memory:archived", Json::object()).size(), 2u);
  EXPECT_EQ(call("memory:list", Json::object()).size(), 0u);

  // An archived memory can still be updated and stays archived; a memory
  // without a revision reaches 2.
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    store_list<UserMemoryRecord>(s)[0].revision.reset();
    return true;
  }));
  Json updated = call("memory:update", Json{{"id", a}, {"content", "a2"}});
  EXPECT_EQ(updated["revision"], 2);
  EXPECT_EQ(updated["status"], "archived");
}

TEST_F(MemoryChanges, TwentyAddsAtOnceLoseNothing) {
  // No model is configured: the passes the later adds start fail and leave
  // the count alone.
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([this, i] {
      auto added = dispatch_ipc_channel(*state, "memory:add", Json{{"content", "m" + std::to_string(i)}});
      EXPECT_TRUE(added.ok());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(memories().size(), 20u);
  EXPECT_EQ(file_json("catalog.json")["memories"].size(), 20u);
  EXPECT_EQ(file_json("history.json")["items"].size(), 20u);
  EXPECT_EQ(file_json("maintenance-status.json")["pendingMutations"], 20);
  std::set<std::string> ids;
  for (const auto& m : memories()) ids.insert(m.id);
  EXPECT_EQ(ids.size(), 20u);
}

TEST_F(MemoryChanges, OlderCopiesNeverOverwriteNewerFiles) {
  call("memory:add", Json{{"content", "first"}});
  MemoryListCopies old_copies = with_store(*state, copy_memory_lists).value();
  call("memory:add", Json{{"content", "second"}});
  // A change that finished its store step first but writes last.
  ASSERT_TRUE(write_memory_files(*state, old_copies).ok());
  EXPECT_EQ(file_json("catalog.json")["memories"].size(), 2u);
}

TEST_F(MemoryChanges, FilesGoToTheSpaceOfTheChange) {
  MemoryListCopies copies = with_store(*state, copy_memory_lists).value();
  const fs::path first_folder = memory_dir(*state).value();
  // The user switches spaces after the change took its copies.
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    store_active_space_id(s) = "other";
    return true;
  }));
  ASSERT_TRUE(write_memory_files(*state, copies).ok());
  EXPECT_TRUE(fs::exists(first_folder / "catalog.json"));
  EXPECT_FALSE(fs::exists(memory_dir(*state).value() / "catalog.json"));
}

TEST_F(MemoryChanges, TheFifthPendingAddRunsAPassBeforeAnswering) {
  testing::FakeProvider provider;
  start(Json{{"workspace_dir", (env.home() / "work").string()},
             {"api_endpoint", provider.base_url()},
             {"model_name", "m"},
             {"api_key", "k"}});
  provider.script({testing::FakeReply::json(
      testing::openai_json_answer(R"({"summary":"merged","actions":[{"type":"create","content":"合并后的记忆"}]})"))});
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 3}}).ok());
  call("memory:add", Json{{"content", "four"}});
  EXPECT_TRUE(provider.requests().empty());
  call("memory:add", Json{{"content", "five"}});
  ASSERT_EQ(provider.requests().size(), 1u);
  Json status = file_json("maintenance-status.json");
  EXPECT_EQ(status["lastReason"], "mutation");
  EXPECT_EQ(status["pendingMutations"], 0);
  EXPECT_EQ(status["applied"], 1);
  EXPECT_EQ(memories().size(), 3u);

  // A delete runs a pass when five or more wait, and never counts itself.
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 5}}).ok());
  provider.script({testing::FakeReply::json(testing::openai_json_answer(R"({"actions":[]})"))});
  call("memory:delete", Json{{"id", memories()[0].id}});
  EXPECT_EQ(provider.requests().size(), 2u);
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 4}}).ok());
  call("memory:delete", Json{{"id", memories()[1].id}});
  EXPECT_EQ(provider.requests().size(), 2u);
  EXPECT_EQ(file_json("maintenance-status.json")["pendingMutations"], 4);
}

}  // namespace
}  // namespace zarvo
