// The catalog file: its reading rules, the upsert, an unreadable catalog
// kept aside before a write, and the account folders' confinement.
#include "accounts/account_catalog.h"

#include <fstream>

#include "accounts_fixture.h"
#include "core/atomic_file.h"
#include "helpers/file_utils.h"

namespace zarvo {
namespace {

using testing::AccountsTest;

void write_raw(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(AccountsTest, MissingCatalogReadsEmptyAndCreatesOnlyTheFolder) {
  auto catalog = read_account_catalog(*state);
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  EXPECT_EQ(catalog->schema_version, 1);
  EXPECT_TRUE(catalog->accounts.empty());
  EXPECT_TRUE(std::filesystem::is_directory(root()));
  EXPECT_FALSE(std::filesystem::exists(root() / "catalog.json"));
}

TEST_F(AccountsTest, CatalogReadingRules) {
  struct Case {
    const char* text;
    size_t accounts;
    int64_t version;
  };
  const Case cases[] = {
      {R"({"schemaVersion": 0, "accounts": [{"id": "a"}]})", 1, 1},
      {R"({"schemaVersion": -4, "accounts": [{"id": "a"}]})", 1, 1},
      {R"({"accounts": [{"id": "a"}, {"id": "b"}]})", 2, 1},
      {R"({"schemaVersion": 3, "accounts": [], "other": 1})", 0, 3},
      {R"([2, [["a", "xiaohongshu", null, "n"]]])", 1, 2},
      // Strict types: each of these makes the whole catalog unreadable.
      {R"({"accounts": [{"id": "a", "username": null}]})", 0, 1},
      {R"({"accounts": [{"id": "a", "postCount": "3"}]})", 0, 1},
      {R"({"accounts": [{"id": "a", "postCount": 1.5}]})", 0, 1},
      {R"({"accounts": [{"id": "a", "id": "b"}]})", 0, 1},
      {"not json", 0, 1},
  };
  for (const Case& c : cases) {
    write_raw(root() / "catalog.json", c.text);
    auto catalog = read_account_catalog(*state);
    ASSERT_TRUE(catalog.ok()) << c.text;
    EXPECT_EQ(catalog->accounts.size(), c.accounts) << c.text;
    EXPECT_EQ(catalog->schema_version, c.version) << c.text;
  }
  write_raw(root() / "catalog.json", "{\"accounts\": [\xff]}");
  auto bytes = read_account_catalog(*state);
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "stream did not contain valid UTF-8");
}

TEST_F(AccountsTest, CatalogWritesAllKeysInOrderAndKeepsAHigherVersion) {
  write_raw(root() / "catalog.json", R"({"schemaVersion": 3, "accounts": [{"id": "a", "platform": "x"}]})");
  AccountCatalog catalog = read_account_catalog(*state).value();
  ASSERT_TRUE(write_account_catalog(*state, catalog).ok());
  std::string text = read_file_text(root() / "catalog.json").value();
  EXPECT_EQ(text.find("\"schemaVersion\": 3"), 4u);
  size_t last = 0;
  for (const char* key : {"\"id\"", "\"platform\"", "\"platformUserId\": null", "\"username\"", "\"homepageUrl\"",
                          "\"avatarUrl\"", "\"boundSpaceId\"", "\"postCount\": 0", "\"commentCount\"", "\"mediaCount\"",
                          "\"lastImportedAt\"", "\"lastLearnedAt\"", "\"createdAt\"", "\"updatedAt\""}) {
    size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  EXPECT_NE(text.back(), '\n');
}

TEST_F(AccountsTest, UpsertKeepsPlaceAndEarlierCreatedAt) {
  AccountCatalog catalog;
  catalog.schema_version = 0;
  AccountSummary a{.id = "a", .username = "first", .created_at = "1"};
  AccountSummary b{.id = "b", .created_at = ""};
  upsert_account(catalog, a);
  upsert_account(catalog, b);
  EXPECT_EQ(catalog.schema_version, 1);
  upsert_account(catalog, AccountSummary{.id = "a", .username = "second", .created_at = "9"});
  upsert_account(catalog, AccountSummary{.id = "b", .created_at = "7"});
  ASSERT_EQ(catalog.accounts.size(), 2u);
  EXPECT_EQ(catalog.accounts[0].id, "a");
  EXPECT_EQ(catalog.accounts[0].username, "second");
  EXPECT_EQ(catalog.accounts[0].created_at, "1");
  EXPECT_EQ(catalog.accounts[1].created_at, "7");
}

TEST_F(AccountsTest, UnreadableCatalogIsKeptAsideBeforeAWrite) {
  write_raw(root() / "catalog.json", R"({"accounts": [{"id": "lost", "username": null}]})");
  start("u-9");
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root()))
    if (entry.path().filename().string().starts_with("catalog.json.corrupt-")) {
      ++aside;
      EXPECT_NE(read_file_text(entry.path()).value().find("lost"), std::string::npos);
    }
  EXPECT_EQ(aside, 1);
  AccountCatalog catalog = read_account_catalog(*state).value();
  ASSERT_EQ(catalog.accounts.size(), 1u);
  EXPECT_EQ(catalog.accounts[0].id, "account-u-9");
}

TEST_F(AccountsTest, AccountFoldersStayInsideTheRoot) {
  EXPECT_TRUE(account_folder(*state, "xiaohongshu", "account-a").ok());
  for (const std::string& id : {std::string(".."), std::string("."), std::string("a/../../b"), std::string(""),
                                std::string("a\0b", 3), std::string(300, 'a')})
    EXPECT_FALSE(account_folder(*state, "xiaohongshu", id).ok()) << id;
  for (const char* platform : {"..", "a/b", "", "XHS"})
    EXPECT_FALSE(account_folder(*state, platform, "account-a").ok()) << platform;
}

}  // namespace
}  // namespace zarvo
