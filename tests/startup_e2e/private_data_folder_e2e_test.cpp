// The data folder after a first start of `zarvo --headless` in a fresh home
// whose store records a document source: every file in it is private (0600
// or tighter), every folder too, the seals' receipt of that start among them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "records/document_source_record.h"
#include "records/record.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(PrivateDataFolder, EveryFileAndFolderAFirstStartWritesIsPrivate) {
  testing::TempEnv env;
  const fs::path folder = env.root() / "papers";
  testing::write_file(folder / "notes.md", "# Notes\n\nfirst start\n");
  AppStore store = testing::initial_local_store();
  DocumentKnowledgeSourceRecord source;
  source.id = "papers";
  source.kind = "folder";
  source.name = "papers";
  source.root_path = folder.string();
  store_list<DocumentKnowledgeSourceRecord>(store).push_back(source);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  (void)testing::ask_channel(child, 1, "app:get-version", Json::object());
  (void)testing::ask_channel(child, 2, "knowledge:get-index-status", Json::object());
  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);

  ASSERT_TRUE(fs::exists(env.app_data() / "document-source-seals.json"));
  size_t files = 0;
  for (fs::recursive_directory_iterator it(env.app_data()), end; it != end; ++it) {
    struct stat info {};
    ASSERT_EQ(::lstat(it->path().c_str(), &info), 0) << it->path();
    if (S_ISLNK(info.st_mode)) continue;
    if (S_ISREG(info.st_mode)) ++files;
    EXPECT_EQ(info.st_mode & 077, 0u) << it->path() << " is mode " << std::oct << (info.st_mode & 0777);
  }
  EXPECT_GT(files, 1u);
}

}  // namespace
}  // namespace zarvo
