// What the store writes to disk: folders only the owner opens, files only the
// owner reads, and never a store text its own reader would refuse.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "json/json_depth.h"
#include "json/json_reader.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

AppStore store_with_a_session() {
  AppStore s = initial_app_store();
  ChatSessionRecord session;
  session.id = "s1";
  s.chat_sessions.push_back(session);
  ChatMessageRecord m;
  m.id = "m1";
  m.session_id = "s1";
  s.chat_messages.push_back(m);
  return s;
}

TEST(StoreFiles, DataFolderAndFilesAreTheOwnersOnly) {
  TempEnv env;
  fs::path path = app_store_path();
  EXPECT_EQ(mode_of(env.app_data()), 0700u);
  ASSERT_TRUE(persist_app_store(path, store_with_a_session()).ok());
  for (const fs::path& dir : {env.app_data() / "sessions", env.app_data() / "session-artifacts"})
    EXPECT_EQ(mode_of(dir), 0700u) << dir;
  for (const fs::path& file :
       {path, env.app_data() / "sessions" / "index.json", env.app_data() / "sessions" / "s1.jsonl",
        env.app_data() / "session-artifacts" / "s1.json"})
    EXPECT_EQ(mode_of(file), 0600u) << file;
}

TEST(StoreFiles, ADataFolderOpenToOthersIsClosedAtStart) {
  TempEnv env;
  fs::create_directories(env.app_data());
  ASSERT_EQ(::chmod(env.app_data().c_str(), 0755), 0);
  (void)app_store_path();
  EXPECT_EQ(mode_of(env.app_data()), 0700u);
}

// settings = {"v": [[...[]...]]}: the store text nests `depth` levels (the
// store object, the settings object, then the arrays).
AppStore store_nested(size_t depth) {
  Json value = Json::array();
  for (size_t i = 3; i < depth; ++i) value = Json::array({std::move(value)});
  AppStore s = initial_app_store();
  s.settings = Json{{"v", std::move(value)}};
  return s;
}

TEST(StoreFiles, WrittenStoreIsAlwaysReadable) {
  TempEnv env;
  fs::path path = app_store_path();
  const size_t deepest = JsonReader::kDepthBudget - 1;
  // The deepest store the reader reads is written and reads back.
  ASSERT_EQ(json_text_nesting(serialize_app_store(store_nested(deepest))), deepest);
  ASSERT_TRUE(persist_app_store(path, store_nested(deepest)).ok());
  std::string written = read_file(path);
  ASSERT_TRUE(read_app_store_json(written).ok());

  // One level more is refused by the reader, so the writer refuses it and
  // the readable file stays.
  ASSERT_FALSE(read_app_store_json(serialize_app_store(store_nested(deepest + 1))).ok());
  EXPECT_FALSE(persist_app_store(path, store_nested(deepest + 1)).ok());
  EXPECT_EQ(read_file(path), written);

  // The background writer does the same, and says so.
  auto state = make_app_state(path, std::make_unique<AppStore>(initial_app_store()), env.root());
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                s = store_nested(10000);
                return 0;
              }).ok());
  EXPECT_FALSE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("nested beyond"), std::string::npos) << said;
  EXPECT_EQ(read_file(path), written);
}

}  // namespace
}  // namespace zarvo
