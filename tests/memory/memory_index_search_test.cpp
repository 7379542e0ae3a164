// Searching memories through the index: match terms, candidate limits, bm25
// scores, the filters, the store fallback, the prompt recall and the two
// channels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "helpers/sqlite_statement.h"
#include "memory/memory_files.h"
#include "memory/memory_index_search.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

UserMemoryRecord memory(const std::string& id, const std::string& content, const std::string& type = "general",
                        std::optional<std::string> status = std::nullopt) {
  UserMemoryRecord m;
  m.id = id;
  m.content = content;
  m.type = type;
  m.created_at = 1000;
  m.status = std::move(status);
  return m;
}

TEST(MemoryIndexQuery, MatchExpressions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello 记忆库", "\"hello\" OR \"忆库\" OR \"记忆\" OR \"记忆库\""},
      {"A-B a b", "\"a\" OR \"b\""},
      {"!!! カナ", ""},
      {"露", "\"露\""},
  };
  for (const auto& [query, expression] : cases) EXPECT_EQ(memory_match_expression(query), expression) << query;
}

TEST(MemoryIndexQuery, CandidateLimitsAndScores) {
  auto limit = [](size_t l, bool filtered) {
    MemoryQuery q;
    q.limit = l;
    if (filtered) q.types = {"note"};
    return memory_candidate_limit(q);
  };
  EXPECT_EQ(limit(8, false), 8u);
  EXPECT_EQ(limit(0, false), 1u);
  EXPECT_EQ(limit(8, true), 40u);
  EXPECT_EQ(limit(1, true), 10u);
  EXPECT_EQ(limit(3, true), 15u);
  EXPECT_EQ(limit(200, true), 250u);
  MemoryQuery archived_only;
  archived_only.limit = 4;
  archived_only.include_archived = true;
  EXPECT_EQ(memory_candidate_limit(archived_only), 4u);

  EXPECT_DOUBLE_EQ(bm25_display_score(-0.0000025), 2.5);
  EXPECT_DOUBLE_EQ(bm25_display_score(-0.00002), 12);
  EXPECT_DOUBLE_EQ(bm25_display_score(0), 6);
  EXPECT_DOUBLE_EQ(bm25_display_score(1), 3);
  EXPECT_DOUBLE_EQ(bm25_display_score(std::nan("")), 0);
}

TEST(MemoryIndexQuery, JsonItemFilter) {
  MemoryQuery q;
  q.scopes = {"user"};
  EXPECT_TRUE(memory_matches_query(Json{{"scope", nullptr}}, q));
  EXPECT_FALSE(memory_matches_query(Json{{"status", "archived"}}, q));
  q.include_archived = true;
  EXPECT_TRUE(memory_matches_query(Json{{"status", "archived"}}, q));
  q.session_id = "s";
  EXPECT_FALSE(memory_matches_query(Json::object(), q));
  EXPECT_TRUE(memory_matches_query(Json{{"sessionId", "s"}}, q));
  MemoryQuery typed;
  typed.types = {"general"};
  EXPECT_TRUE(memory_matches_query(Json::object(), typed));
}

class MemorySearch : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  void put(std::vector<UserMemoryRecord> memories) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_list<UserMemoryRecord>(store) = memories;
      return false;
    }));
  }
  std::vector<Json> search(MemoryQuery q) {
    if (q.limit == 0) q.limit = 50;
    auto r = search_memories(*state, q);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : std::vector<Json>{};
  }
  Json channel(const std::string& name, const Json& payload) {
    auto outcome = ask_chain_router("handle_workspace_data_channel", *state, name, payload);
    EXPECT_TRUE(std::holds_alternative<ChannelDone>(outcome)) << name;
    return std::holds_alternative<ChannelDone>(outcome) ? std::get<ChannelDone>(outcome).value : Json();
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MemorySearch, IndexHitsThenStoreFallback) {
  put({memory("camp", "我喜欢周末去露营"), memory("tea", "Prefers green tea", "note"),
       memory("old", "露营 in the past", "general", "archived")});
  auto hits = search(MemoryQuery{"露营"});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["id"], "camp");
  EXPECT_EQ(hits[0]["matchReasons"], Json::array({"bm25"}));
  EXPECT_EQ(hits[0]["retrievalLanes"], Json::array({"bm25"}));
  EXPECT_EQ(hits[0]["ranking"]["retrievalEngine"], "sqlite-fts5-bm25");
  EXPECT_EQ(hits[0]["ranking"]["lexicalScore"], 0.0);
  EXPECT_EQ(hits[0]["score"], hits[0]["bm25Score"]);

  MemoryQuery with_archived{"露营"};
  with_archived.include_archived = true;
  EXPECT_EQ(search(with_archived).size(), 2u);

  // Scope and type are part of the indexed text.
  EXPECT_EQ(search(MemoryQuery{"general"}).size(), 1u);
  MemoryQuery typed{"tea"};
  typed.types = {"general"};
  EXPECT_TRUE(search(typed).empty());

  // An empty query and a lone character inside a longer run answer from the store.
  auto recent = search(MemoryQuery{""});
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0]["matchReasons"], Json::array({"recent"}));
  EXPECT_FALSE(recent[0].contains("ranking"));
  auto single = search(MemoryQuery{"欢"});
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0]["matchReasons"], Json::array({"content"}));
  MemoryQuery cut{""};
  cut.limit = 1;
  EXPECT_EQ(search(cut).size(), 1u);
}

TEST_F(MemorySearch, PromptRecallGivesSnippetsAndLeavesArchivedOut) {
  UserMemoryRecord long_one = memory("long", "  露营 " + std::string(300, 'x'));
  put({long_one, memory("old", "露营", "general", "archived")});
  auto items = recall_memories_for_prompt(*state, MemoryQuery{"露营", 8});
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items.value().size(), 1u);
  EXPECT_EQ(items.value()[0].id, "long");
  EXPECT_EQ(items.value()[0].matched_fields, std::vector<std::string>{"bm25"});
  EXPECT_TRUE(items.value()[0].content.starts_with("露营 x"));
  EXPECT_TRUE(items.value()[0].content.ends_with("…"));
}

TEST_F(MemorySearch, ChannelsAnswerFromTheStoreWhenTheIndexFails) {
  put({memory("camp", "我喜欢周末去露营"), memory("b", "other")});
  Json found = channel("memory:search", Json{{"query", "露营"}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["ranking"]["retrievalEngine"], "sqlite-fts5-bm25");

  auto folder = memory_dir(*state);
  ASSERT_TRUE(folder.ok());
  fs::remove_all(folder.value());
  fs::create_directories(folder.value());
  {
    // An index whose table does not fit (no damaged file, which would be
    // set aside and made anew): every rebuild of it fails.
    auto db = open_database_file(folder.value() / "index.sqlite");
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_TRUE(db->exec("CREATE TABLE memory_records_index (id TEXT)").ok());
  }
  Json fallback = channel("memory:search", Json{{"query", "露营"}});
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0]["matchReasons"], Json::array({"content"}));
  Json recall = channel("memory:recall", Json{{"query", ""}, {"limit", 1}});
  EXPECT_EQ(recall["query"], "");
  EXPECT_EQ(recall["matchedCount"], 1);
  EXPECT_EQ(recall["items"].size(), 1u);
  EXPECT_EQ(recall["retrievalEngine"], "sqlite-fts5-bm25");
}

// The index is derived from the store: a file that cannot be one (garbage, a
// folder, a named pipe) is set aside as
// "index.sqlite.corrupt-<ms>" and built again, so the search answers from the
// index, never failing on it nor waiting on a pipe.
TEST_F(MemorySearch, AnUnusableIndexIsSetAsideAndBuiltAgain) {
  put({memory("camp", "我喜欢周末去露营"), memory("b", "other")});
  const fs::path folder = memory_dir(*state).value();
  const fs::path index = folder / "index.sqlite";
  const std::vector<std::pair<const char*, std::function<void()>>> damages = {
      {"garbage", [&] { std::ofstream(index, std::ios::binary) << std::string(8192, 'g'); }},
      {"folder", [&] { fs::create_directories(index / "inner"); }},
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0); }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with("index.sqlite")) fs::remove_all(entry.path());
    damage();
    Json found = channel("memory:search", Json{{"query", "露营"}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["matchReasons"], Json::array({"bm25"}));
    size_t set_aside = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      if (file.starts_with("index.sqlite.corrupt-") && !file.ends_with("-wal")) ++set_aside;
    }
    EXPECT_EQ(set_aside, 1u);
  }
}

// A link in place of the index (to a device, to a file of the person's, to
// nothing, or planted after the index was made) is someone else's: a rebuild
// answers the refusal naming it, the search answers from the memories
// themselves, and the link and what it leads to stay as they were.
TEST_F(MemorySearch, ALinkInPlaceOfTheIndexIsRefusedAndLeft) {
  put({memory("camp", "我喜欢周末去露营"), memory("b", "other")});
  const fs::path folder = memory_dir(*state).value();
  const fs::path index = folder / "index.sqlite";
  const fs::path own = env.home() / "Private" / "mark.txt";
  fs::create_directories(own.parent_path());
  std::ofstream(own) << "the person's own file";
  for (const char* target : {"device", "person's file", "nothing", "planted after"}) {
    SCOPED_TRACE(target);
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with("index.sqlite")) fs::remove_all(entry.path());
    if (target == std::string("planted after")) {
      ASSERT_EQ(channel("memory:search", Json{{"query", "露营"}})[0]["matchReasons"], Json::array({"bm25"}));
      fs::remove(index);
    }
    const fs::path planted = target == std::string("device")    ? fs::path("/dev/zero")
                             : target == std::string("nothing") ? env.home() / "gone.sqlite"
                                                                : own;
    fs::create_symlink(planted, index);
    auto rebuilt = dispatch_ipc_channel(*state, "memory:rebuild-index", Json(), ChannelCaller::Window);
    const std::string answer = rebuilt.ok() ? rebuilt->dump() : rebuilt.error();
    EXPECT_NE(answer.find("是一个链接"), std::string::npos) << answer;
    Json found = channel("memory:search", Json{{"query", "露营"}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["matchReasons"], Json::array({"content"}));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(index)));
    EXPECT_EQ(fs::read_symlink(index), planted);
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with("index.sqlite.corrupt-")) << entry.path();
    std::ifstream kept(own);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the person's own file");
    EXPECT_FALSE(fs::exists(env.home() / "gone.sqlite"));
  }
}

}  // namespace
}  // namespace zarvo
