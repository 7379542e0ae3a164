// Moving a stored sign-in out of the settings into "auth-state.json": the
// file's content and protection, the scrubbed settings, the error-output
// line, and the failures that must leave the settings untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/settings_keys.h"
#include "core/atomic_file.h"
#include "logging/redaction_registry.h"
#include "auth/auth_cache_file.h"
#include "auth/auth_migration.h"
#include "records/credential_protect.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

Json signed_in_settings(const Json& session) {
  return Json{{settings_key::kAuthSession, session.dump()},
              {settings_key::kAuthPoints, R"({"balance":12})"},
              {settings_key::kOfficialModels, R"([{"id":"m1"},{"id":"m2"}])"},
              {settings_key::kAuthCallRecords, R"([{"id":"c1"}])"},
              {settings_key::kApiKey, "  access-token-0001  "},
              {settings_key::kVideoApiKey, "another-video-key"},
              {settings_key::kAiSources, R"([{"id":"zarvo_official_auto","apiKey":"access-token-0001"}])"}};
}

// Runs the migration with the error output captured.
Status migrate_capturing(const fs::path& store_path, Json& settings, std::string& err) {
  ::testing::internal::CaptureStderr();
  Status moved = migrate_auth_state(store_path, settings);
  err = ::testing::internal::GetCapturedStderr();
  return moved;
}

TEST(MigrateAuthState, SettingsWithoutAReadableSessionAreLeftAlone) {
  testing::TempEnv env;
  const fs::path store = env.app_data() / "zarvo-state.json";
  const Json cases[] = {
      Json::object(),
      Json{{settings_key::kAuthSession, ""}, {settings_key::kApiKey, "k-123456789"}},
      Json{{settings_key::kAuthSession, "   "}},
      Json{{settings_key::kAuthSession, "not json"}},
      Json{{settings_key::kAuthSession, "[1,2]"}},
      Json{{settings_key::kAuthSession, 42}},
      Json::array({1}),
      Json("text"),
  };
  for (const Json& original : cases) {
    Json settings = original;
    std::string err;
    EXPECT_TRUE(migrate_capturing(store, settings, err).ok()) << original;
    EXPECT_EQ(settings, original);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(fs::exists(env.app_data() / "auth-state.json")) << original;
  }
}

TEST(MigrateAuthState, SessionMovesIntoTheFileAndLeavesTheSettings) {
  testing::TempEnv env;
  clear_redaction_registry_for_tests();
  const fs::path folder = env.root() / "fresh" / "data";  // missing: created private
  const Json session = {{"accessToken", " access-token-0001 "},
                        {"refresh_token", "refresh-token-0002"},
                        {"apiKey", "session-api-key-0003"},
                        {"user", {{"id", "u1"}}}};
  Json settings = signed_in_settings(session);
  std::string err;
  ASSERT_TRUE(migrate_capturing(folder / "zarvo-state.json", settings, err).ok());

  const fs::path file = folder / "auth-state.json";
  EXPECT_EQ(testing::file_mode(folder), 0700u);
  EXPECT_EQ(testing::file_mode(file), 0600u);
  EXPECT_FALSE(fs::exists(folder / "auth-state.json.tmp"));
  std::string text = testing::read_file(file);
  for (const char* secret : {"access-token-0001", "refresh-token-0002", "session-api-key-0003"})
    EXPECT_EQ(text.find(secret), std::string::npos) << "stored in clear: " << secret;
  EXPECT_EQ(text.rfind("zarvo-protected:v1:", 0), 0u) << text;
  EXPECT_EQ(restore_credential(text).rfind("{\n  \"session\": ", 0), 0u);

  auto read = read_auth_cache_file(folder / "zarvo-state.json");
  ASSERT_TRUE(read.ok()) << read.error();
  AuthCacheRecord record = std::move(read).value();
  EXPECT_EQ(record.session, session);
  EXPECT_EQ(record.points, (Json{{"balance", 12}}));
  EXPECT_EQ(record.models.size(), 2u);
  EXPECT_EQ(record.call_records.size(), 1u);
  EXPECT_GT(record.updated_at_ms, 0);
  EXPECT_EQ(record.updated_at, std::to_string(record.updated_at_ms));

  EXPECT_EQ(settings[settings_key::kAuthSession], "");
  EXPECT_EQ(settings[settings_key::kApiKey], "");
  EXPECT_EQ(settings[settings_key::kVideoApiKey], "another-video-key");
  EXPECT_EQ(settings[settings_key::kAiSources], R"([{"apiKey":"","id":"zarvo_official_auto"}])");
  // The cached account data stay for the runtime to read.
  EXPECT_EQ(settings[settings_key::kOfficialModels], R"([{"id":"m1"},{"id":"m2"}])");

  const std::string suffix =
      " | [auth] migrate legacySession=true persistedToFile=true refreshToken=true cacheModels=2 cacheRecords=1\n";
  ASSERT_GT(err.size(), suffix.size());
  EXPECT_EQ(err.substr(err.size() - suffix.size()), suffix);
  EXPECT_NE(err.substr(0, err.size() - suffix.size()).find_first_not_of("0123456789"), 0u);

  for (const char* secret : {"access-token-0001", "refresh-token-0002", "session-api-key-0003"})
    EXPECT_EQ(remove_known_secrets(std::string("x ") + secret), "x [REDACTED]");

  // Once moved, a second run finds no session and does nothing.
  Json again = settings;
  ASSERT_TRUE(migrate_capturing(folder / "zarvo-state.json", again, err).ok());
  EXPECT_EQ(again, settings);
  EXPECT_EQ(err, "");
}

TEST(MigrateAuthState, LineCountsWhatTheSettingsHold) {
  struct Case {
    Json settings;
    std::string tail;
  };
  const Case cases[] = {
      {Json{{settings_key::kAuthSession, R"({"access_token":"t-000000001"})"}},
       "refreshToken=false cacheModels=0 cacheRecords=0\n"},
      {Json{{settings_key::kAuthSession, R"({"refreshToken":"  ","refresh_token":"r-00000001"})"},
            {settings_key::kOfficialModels, "{}"},
            {settings_key::kAuthCallRecords, "[1,2,3]"}},
       "refreshToken=true cacheModels=0 cacheRecords=3\n"},
      {Json{{settings_key::kAuthSession, "{}"}, {settings_key::kAuthPoints, "[1]"}},
       "refreshToken=false cacheModels=0 cacheRecords=0\n"},
  };
  for (const Case& c : cases) {
    testing::TempEnv env;
    Json settings = c.settings;
    std::string err;
    ASSERT_TRUE(migrate_capturing(env.app_data() / "zarvo-state.json", settings, err).ok());
    EXPECT_NE(err.find("persistedToFile=true " + c.tail), std::string::npos) << err;
    EXPECT_EQ(settings[settings_key::kAuthSession], "");
    Json stored = Json::parse(restore_credential(testing::read_file(env.app_data() / "auth-state.json")));
    EXPECT_TRUE(stored["points"].is_null() || stored["points"].is_object()) << stored;
    EXPECT_TRUE(stored["models"].is_array());
  }
}

TEST(MigrateAuthState, FailedWriteKeepsTheSessionAndAnswersTheError) {
  testing::TempEnv env;
  struct Case {
    const char* name;
    fs::path store;
    void (*prepare)(const testing::TempEnv&);
    std::string error_part;
  };
  const Case cases[] = {
      {"store path without a folder", "zarvo-state.json", [](const testing::TempEnv&) {},
       "Zarvo store root is unavailable"},
      {"folder is a file", env.root() / "blocked" / "zarvo-state.json",
       [](const testing::TempEnv& e) { testing::write_file(e.root() / "blocked", "x"); }, ""},
      {"file name taken by a folder", env.app_data() / "zarvo-state.json",
       [](const testing::TempEnv& e) { fs::create_directories(e.app_data() / "auth-state.json" / "inner"); }, ""},
  };
  for (const Case& c : cases) {
    c.prepare(env);
    Json settings = signed_in_settings(Json{{"accessToken", "access-token-0001"}});
    const Json before = settings;
    std::string err;
    Status moved = migrate_capturing(c.store, settings, err);
    ASSERT_FALSE(moved.ok()) << c.name;
    EXPECT_FALSE(moved.error().empty()) << c.name;
    if (!c.error_part.empty()) {
      EXPECT_EQ(moved.error(), c.error_part) << c.name;
    }
    EXPECT_EQ(settings, before) << c.name;
    EXPECT_EQ(err, "") << c.name;
  }
}

TEST(WriteAuthCache, WritesTheRecordFormWithAllMembers) {
  testing::TempEnv env;
  const fs::path store = env.root() / "new-folder" / "zarvo-state.json";
  auto write_auth_cache = [&](const fs::path& path, const Json& value) -> Status {
    ZARVO_TRY_ASSIGN(AuthCacheRecord record, read_record_value<AuthCacheRecord>(value));
    return write_auth_cache_file(path, record);
  };
  ASSERT_TRUE(write_auth_cache(store, Json{{"models", Json::array({"m"})}, {"extra", 1}}).ok());
  EXPECT_EQ(restore_credential(testing::read_file(store.parent_path() / "auth-state.json")),
            "{\n  \"session\": null,\n  \"points\": null,\n  \"models\": [\n    \"m\"\n  ],\n"
            "  \"callRecords\": [],\n  \"updatedAt\": \"\",\n  \"updatedAtMs\": 0\n}");
  // A value of the wrong type is no record: nothing is written over the file.
  Status bad = write_auth_cache(store, Json{{"models", "m"}});
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(restore_credential(testing::read_file(store.parent_path() / "auth-state.json")).find("\"m\""),
            std::string::npos);
}

}  // namespace
}  // namespace zarvo
