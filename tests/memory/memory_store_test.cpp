// The store-side memory operations: archiving with its history entry, the
// store search and its scores, the pretty JSON and the snapshot lines.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "memory/memory_store.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

UserMemoryRecord memory(const std::string& id, const std::string& content, const std::string& type = "general",
                        std::vector<std::string> tags = {}, std::optional<std::string> status = std::nullopt) {
  UserMemoryRecord m;
  m.id = id;
  m.content = content;
  m.type = type;
  m.tags = std::move(tags);
  m.created_at = 1000;
  m.status = std::move(status);
  return m;
}

class MemoryStore : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }

  bool archive(std::vector<UserMemoryRecord> memories, const std::string& id, const std::string& reason) {
    bool found = false;
    EXPECT_TRUE(edit_store(*state, [&](AppStore& store) {
      if (!memories.empty()) store_list<UserMemoryRecord>(store) = memories;
      found = archive_memory_record(store, id, reason);
      return false;
    }));
    return found;
  }

  std::vector<MemoryHistoryRecord> history() {
    return with_store(*state, [](const AppStore& s) { return store_list<MemoryHistoryRecord>(s); }).value();
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MemoryStore, ArchivingRecordsEachTimeAndUsesTheOwnIdAsOrigin) {
  UserMemoryRecord m = memory("m1", "c");
  m.origin_id = "older";
  m.revision = 3;
  EXPECT_FALSE(archive({m}, "nope", "r"));
  EXPECT_TRUE(history().empty());

  EXPECT_TRUE(archive({}, "m1", " first "));
  EXPECT_TRUE(archive({}, "m1", "second"));
  auto entries = history();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[0].id, entries[1].id);
  EXPECT_TRUE(entries[0].id.starts_with("memory-history-"));
  EXPECT_EQ(entries[0].reason, " first ");
  EXPECT_EQ(entries[1].origin_id, "m1");
  EXPECT_EQ(entries[1].archived_memory_id, "m1");
  EXPECT_EQ(entries[1].action, "archive");
  EXPECT_FALSE(entries[1].before);
  auto stored = snapshot_memory_records(*state).value();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].status, "archived");
  EXPECT_EQ(stored[0].archive_reason, "second");
  EXPECT_EQ(stored[0].revision, 3);
  EXPECT_EQ(stored[0].updated_at, std::nullopt);
  EXPECT_EQ((*entries[1].after)["archiveReason"], "second");
}

TEST(MemoryStoreSearch, ScoresAndReasons) {
  struct Case {
    const char* name;
    UserMemoryRecord memory;
    std::string query;
    std::optional<double> score;
    std::vector<std::string> reasons;
  };
  const std::vector<Case> cases = {
      {"content in other capitals", memory("a", "I like CAMPING a lot"), "  Camping ", 0.88, {"content"}},
      {"non-ASCII capitals", memory("a", "ÉTÉ À PARIS"), "été", 0.88, {"content"}},
      {"type only", memory("a", "x", "Camping-Note"), "camping", 0.35, {"type"}},
      {"two tags count once", memory("a", "x", "t", {"Camp", "camping"}), "camp", 0.45, {"tags"}},
      {"type and tags", memory("a", "x", "camp", {"camp"}), "camp", 0.8, {"type", "tags"}},
      {"all three", memory("a", "camp", "camp", {"camp"}), "camp", 1.68, {"content", "type", "tags"}},
      {"words apart do not match", memory("a", "red big car"), "red car", std::nullopt, {}},
      {"blank query is recent", memory("a", "x"), "  ", 0.5, {"recent"}},
  };
  for (const auto& c : cases) {
    auto items = search_store_memories({c.memory}, c.query);
    if (!c.score) {
      EXPECT_TRUE(items.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_DOUBLE_EQ(items[0]["score"].get<double>(), *c.score) << c.name;
    EXPECT_EQ(items[0]["matchReasons"], Json(c.reasons)) << c.name;
    EXPECT_EQ(items[0]["id"], "a");
  }
}

TEST(MemoryStoreSearch, OnlyActiveMemoriesBestFirstTiesInStoreOrder) {
  std::vector<UserMemoryRecord> memories = {
      memory("tag", "x", "t", {"camp"}),
      memory("content1", "camp"),
      memory("arch", "camp", "t", {}, "archived"),
      memory("odd", "camp", "t", {}, "Active"),
      memory("content2", "camp", "t", {}, "active"),
  };
  std::vector<std::string> ids;
  for (const auto& item : search_store_memories(memories, "camp")) ids.push_back(item["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"content1", "content2", "tag"}));
  ids.clear();
  for (const auto& item : search_store_memories(memories, "")) ids.push_back(item["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"tag", "content1", "content2"}));
  EXPECT_EQ(archived_memories(memories).size(), 1u);
}

TEST(MemoryStoreText, SnapshotLinesAndPrettyJson) {
  UserMemoryRecord bare = memory("m1", "hello");
  bare.tags = {"a", "b"};
  UserMemoryRecord full = memory("m2", "x:y");
  full.status = "archived";
  full.updated_at = 2000;
  full.revision = 4;
  full.scope = "project";
  full.space_id = "s";
  full.project_id = "p";
  full.session_id = "c";
  full.entities = {"e1", "e2"};
  EXPECT_EQ(memory_snapshot_lines({bare, full}),
            (std::vector<std::string>{"m1:active:1000:0:hello:user::::a,b:",
                                      "m2:archived:2000:4:x:y:project:s:p:c::e1,e2"}));

  EXPECT_EQ(memories_to_pretty_json({}), "[]");
  std::string pretty = memories_to_pretty_json({bare});
  EXPECT_TRUE(pretty.starts_with("[\n  {\n    \"id\": \"m1\",\n    \"content\": \"hello\","));
  EXPECT_TRUE(pretty.ends_with("\n  }\n]"));
  EXPECT_EQ(Json::parse(pretty)[0]["tags"], Json({"a", "b"}));
}

}  // namespace
}  // namespace zarvo
