// Finding the earlier build's database among its candidate folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "legacy_import/legacy_data_detection.h"
#include "legacy_import/sqlite_fixture.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A database whose "chat_messages" table holds `messages` rows and whose
// "settings" table holds `settings` rows (no table when 0).
void make_db(const fs::path& db, int messages, int settings = 0) {
  std::string sql;
  if (messages > 0) {
    sql += "create table chat_messages (id text);";
    for (int i = 0; i < messages; ++i) sql += "insert into chat_messages values ('m');";
  }
  if (settings > 0) {
    sql += "create table settings (api_key text);";
    for (int i = 0; i < settings; ++i) sql += "insert into settings values ('k');";
  }
  testing::exec_sql(db, sql.empty() ? "create table unrelated (x);" : sql);
}

TEST(LegacyDbCandidates, LibraryFoldersFirstThenRoamingEachForThreeProducts) {
  auto both = legacy_db_candidates(fs::path("/h"), fs::path("/c"));
  std::vector<fs::path> expected = {
      "/h/Library/Application Support/pelvora-desktop/zarvo.db",
      "/h/Library/Application Support/zarvo-desktop/zarvo.db",
      "/h/Library/Application Support/Electron/zarvo.db",
      "/c/pelvora-desktop/zarvo.db",
      "/c/zarvo-desktop/zarvo.db",
      "/c/Electron/zarvo.db",
  };
  EXPECT_EQ(both, expected);
  EXPECT_EQ(legacy_db_candidates(std::nullopt, fs::path("/c")),
            std::vector<fs::path>(expected.begin() + 3, expected.end()));
  EXPECT_EQ(legacy_db_candidates(fs::path("/h"), std::nullopt),
            std::vector<fs::path>(expected.begin(), expected.begin() + 3));
}

TEST(LegacyDataDetection, ChoosesTheCandidateWithMostRows) {
  testing::TempEnv env;
  auto candidates = legacy_db_candidates(env.home(), env.config_home());
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, std::pair<int, int>>> dbs;  // candidate index, (messages, settings)
    std::optional<size_t> chosen;
  } cases[] = {
      {"nothing", {}, std::nullopt},
      {"only empty databases", {{0, {0, 0}}, {4, {0, 0}}}, std::nullopt},
      {"more rows wins wherever it is", {{0, {10, 0}}, {5, {20, 5}}}, 5},
      {"a tie goes to the earlier", {{1, {3, 0}}, {4, {2, 1}}}, 1},
      {"pelvora before zarvo", {{4, {1, 0}}, {3, {1, 0}}}, 3},
      {"a settings row alone counts", {{4, {0, 1}}}, 4},
  };
  for (const Case& c : cases) {
    fs::remove_all(env.home() / "Library");
    for (const char* product : {"pelvora-desktop", "zarvo-desktop", "Electron"})
      fs::remove_all(env.config_home() / product);
    for (const auto& [index, rows] : c.dbs) make_db(candidates[index], rows.first, rows.second);
    auto chosen = detect_legacy_data();
    if (c.chosen) {
      ASSERT_TRUE(chosen) << c.name;
      EXPECT_EQ(*chosen, candidates[*c.chosen]) << c.name;
    } else {
      EXPECT_FALSE(chosen) << c.name;
    }
  }
}

TEST(LegacyDataDetection, FolderOrForeignFileInPlaceOfTheDatabaseScoresNothing) {
  testing::TempEnv env;
  auto candidates = legacy_db_candidates(env.home(), env.config_home());
  fs::create_directories(candidates[0]);
  testing::write_file(candidates[1], "not a database at all");
  make_db(candidates[5], 1);
  EXPECT_EQ(detect_legacy_data(), candidates[5]);
}

}  // namespace
}  // namespace zarvo
