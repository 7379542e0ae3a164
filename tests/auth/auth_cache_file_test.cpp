// "auth-state.json" on disk: sealed whole and private, an older plain file
// read and sealed at the next write, an unusable file kept aside, and the
// latest record winning however the writes interleave.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "auth/auth_cache_file.h"
#include "records/credential_protect.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

AuthCacheRecord record_numbered(int64_t n) {
  AuthCacheRecord record;
  record.session = Json{{"accessToken", "access-" + std::to_string(n)}, {"refreshToken", "refresh-secret-0042"}};
  record.updated_at_ms = n;
  record.updated_at = std::to_string(n);
  return record;
}

std::vector<fs::path> kept_aside(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("auth-state.json.corrupt-", 0) == 0) out.push_back(entry.path());
  return out;
}

TEST(AuthCacheFile, WholeTextSealedAndPrivate) {
  testing::TempEnv env;
  const fs::path store = env.app_data() / "zarvo-state.json";
  ASSERT_TRUE(write_auth_cache_file(store, record_numbered(1)).ok());
  const fs::path file = env.app_data() / "auth-state.json";
  EXPECT_EQ(testing::file_mode(file), 0600u);
  std::string text = testing::read_file(file);
  EXPECT_EQ(text.rfind("zarvo-protected:v1:", 0), 0u);
  for (const char* plain : {"access-1", "refresh-secret-0042", "session", "updatedAt"})
    EXPECT_EQ(text.find(plain), std::string::npos) << plain;
  // Opened, it is the pretty record form with all six members.
  EXPECT_EQ(restore_credential(text).rfind("{\n  \"session\": {", 0), 0u);
  auto read = read_auth_cache_file(store);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read->session)["refreshToken"], "refresh-secret-0042");
  EXPECT_EQ(read->updated_at_ms, 1);
}

TEST(AuthCacheFile, PlainOlderFileIsReadThenSealedByTheNextWrite) {
  testing::TempEnv env;
  const fs::path store = env.app_data() / "zarvo-state.json";
  const fs::path file = env.app_data() / "auth-state.json";
  testing::write_file(file, R"({"session":{"accessToken":"plain-old-token"},"models":[{"id":"m"}]})");
  auto read = read_auth_cache_file(store);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read->session)["accessToken"], "plain-old-token");
  EXPECT_EQ(read->models.size(), 1u);
  ASSERT_TRUE(write_auth_cache_file(store, *read).ok());
  std::string text = testing::read_file(file);
  EXPECT_EQ(text.rfind("zarvo-protected:v1:", 0), 0u);
  EXPECT_EQ(text.find("plain-old-token"), std::string::npos);
  EXPECT_TRUE(kept_aside(env.app_data()).empty());
}

TEST(AuthCacheFile, UnusableFilesAreKeptAsideNeverOverwritten) {
  struct Case {
    const char* name;
    std::string text;
    bool fails;
  } cases[] = {
      {"truncated record", R"({"session": )", true},
      {"wrong member type", R"({"models": "m"})", true},
      {"sealed with another key", "zarvo-protected:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
  };
  for (const Case& c : cases) {
    testing::TempEnv env;
    const fs::path store = env.app_data() / "zarvo-state.json";
    testing::write_file(env.app_data() / "auth-state.json", c.text);
    ::testing::internal::CaptureStderr();
    auto read = read_auth_cache_file(store);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(!read.ok(), c.fails) << c.name;
    if (read.ok()) {
      EXPECT_EQ(read->session, std::nullopt) << c.name;
    }
    auto aside = kept_aside(env.app_data());
    ASSERT_EQ(aside.size(), 1u) << c.name;
    EXPECT_EQ(testing::read_file(aside[0]), c.text) << c.name;
    EXPECT_NE(err.find(aside[0].string()), std::string::npos) << c.name;
    // The next write makes a new file and leaves the kept one alone.
    ASSERT_TRUE(write_auth_cache_file(store, record_numbered(2)).ok());
    EXPECT_EQ(testing::read_file(aside[0]), c.text) << c.name;
  }
}

TEST(AuthCacheFile, MissingOrNonRegularFileIsTheEmptyRecord) {
  testing::TempEnv env;
  auto read = read_auth_cache_file(env.app_data() / "zarvo-state.json");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->session, std::nullopt);
  EXPECT_TRUE(read->models.empty());
  EXPECT_FALSE(read_auth_cache_file("zarvo-state.json").ok());  // no folder to look in

  // A folder under the file's name is not ours to move: it stays, and reads
  // as no record.
  fs::create_directories(env.app_data() / "auth-state.json" / "blocker");
  auto folder = read_auth_cache_file(env.app_data() / "zarvo-state.json");
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder->session, std::nullopt);
  EXPECT_TRUE(fs::is_directory(env.app_data() / "auth-state.json" / "blocker"));
  EXPECT_TRUE(kept_aside(env.app_data()).empty());
}

TEST(AuthCacheFile, BackgroundWriteReportsAFailureInOneLine) {
  struct Case {
    const char* name;
    bool folder;
    std::string err;
  } cases[] = {
      {"no folder for the store", false, "[Zarvo auth cache persist] Zarvo store root is unavailable\n"},
      {"written silently", true, ""},
  };
  for (const Case& c : cases) {
    testing::TempEnv env;
    const fs::path store = c.folder ? env.app_data() / "zarvo-state.json" : fs::path("zarvo-state.json");
    ::testing::internal::CaptureStderr();
    persist_auth_cache_in_background(store, record_numbered(3));
    ASSERT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(10)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err) << c.name;
    EXPECT_FALSE(fs::exists("auth-state.json")) << c.name;
    if (c.folder) {
      EXPECT_EQ(read_auth_cache_file(store)->updated_at_ms, 3) << c.name;
    }
  }
}

TEST(AuthCacheFile, LatestRecordWinsAcrossBackgroundAndDirectWrites) {
  testing::TempEnv env;
  const fs::path store = env.app_data() / "zarvo-state.json";
  for (int round = 0; round < 5; ++round) {
    // Many background writes at once, with direct writes from other threads
    // in between; the record asked for last is the one the file ends with.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
      writers.emplace_back([&, t] { ASSERT_TRUE(write_auth_cache_file(store, record_numbered(1000 + t)).ok()); });
    for (int n = 1; n <= 40; ++n) persist_auth_cache_in_background(store, record_numbered(round * 100 + n));
    for (auto& w : writers) w.join();
    const int64_t last = round * 100 + 41;
    persist_auth_cache_in_background(store, record_numbered(last));
    ASSERT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(20)));
    auto read = read_auth_cache_file(store);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->updated_at_ms, last) << "round " << round;
  }
  EXPECT_FALSE(fs::exists(env.app_data() / "auth-state.json.tmp"));
}

}  // namespace
}  // namespace zarvo
