// The boot receipt's reader and writer, the pinned workspace folder and the
// idle indexing status.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_state.h"
#include "knowledge/indexing_status.h"
#include "logging/runtime_receipt.h"
#include "startup/app_handle.h"
#include "startup_migration/workspace_compatibility.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(BootReceipt, ReaderTakesExactlyTheThreeKeysOrTheArray) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  struct Case {
    const char* text;
    bool reads;
    bool unclean;
  } cases[] = {
      {R"({"bootId":"boot-1","startedAt":"1","uncleanShutdown":true})", true, true},
      {R"({"bootId":"boot-1","startedAt":"1","uncleanShutdown":false,"extra":1})", true, false},
      {R"(["boot-1","1",true])", true, true},
      {R"({"bootId":"boot-1","startedAt":"1"})", false, false},
      {R"({"bootId":"boot-1","startedAt":"1","uncleanShutdown":true,"uncleanShutdown":true})", false, false},
      {R"({"boot_id":"boot-1","started_at":"1","unclean_shutdown":true})", false, false},
      {R"(["boot-1","1"])", false, false},
      {"not json", false, false},
  };
  for (const Case& c : cases) {
    testing::write_file(runtime_state_path(data), c.text);
    auto receipt = read_runtime_state(data);
    EXPECT_EQ(receipt.has_value(), c.reads) << c.text;
    if (receipt) {
      EXPECT_EQ(receipt->unclean_shutdown, c.unclean) << c.text;
    }
    // What the next start concludes: only a readable receipt saying so is an unclean end.
    auto previous = begin_runtime_state(data);
    ASSERT_TRUE(previous.ok());
    EXPECT_EQ(*previous, c.reads && c.unclean) << c.text;
  }
}

TEST(BootReceipt, BootIdNamesTheStartTime) {
  testing::TempEnv env;
  ASSERT_TRUE(begin_runtime_state(env.app_data()).ok());
  auto receipt = read_runtime_state(env.app_data());
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->boot_id, "boot-" + receipt->started_at);
  EXPECT_TRUE(receipt->unclean_shutdown);
  std::string text = testing::read_file(runtime_state_path(env.app_data()));
  EXPECT_LT(text.find("bootId"), text.find("startedAt")) << text;
  EXPECT_LT(text.find("startedAt"), text.find("uncleanShutdown")) << text;
}

TEST(WorkspaceCompatibility, PinsTheBaseFolderInEffect) {
  testing::TempEnv env;
  fs::path chosen = env.root() / "elsewhere" / "work";
  struct Case {
    const char* name;
    Json settings;
    fs::path pinned;
    bool created;
  } cases[] = {
      {"default base", Json::object(), env.home() / ".zarvo", false},
      {"settings no object", Json::array(), env.home() / ".zarvo", false},
      {"blank setting", Json{{"workspace_dir", "   "}, {"other", 1}}, env.home() / ".zarvo", false},
      {"chosen folder", Json{{"workspace_dir", chosen.string()}}, chosen, true},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(ensure_workspace_compatibility(c.settings).ok()) << c.name;
    EXPECT_EQ(c.settings["workspace_dir"], c.pinned.string()) << c.name;
    EXPECT_EQ(fs::is_directory(c.pinned), c.created) << c.name;
  }
  // A base folder that cannot be made is reported, and nothing is pinned.
  testing::write_file(env.root() / "file", "x");
  Json blocked = {{"workspace_dir", (env.root() / "file" / "sub").string()}};
  auto outcome = ensure_workspace_compatibility(blocked);
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().find("os error"), std::string::npos) << outcome.error();
}

TEST(IndexingStatus, IsTheIdleObjectWithSixKeys) {
  EXPECT_EQ(indexing_status_snapshot(), (Json{{"isIndexing", false},
                                              {"totalQueueLength", 0},
                                              {"activeItems", Json::array()},
                                              {"queuedItems", Json::array()},
                                              {"processedCount", 0},
                                              {"totalStats", {{"vectors", 0}, {"documents", 0}}}}));
}

TEST(AppHandleSlot, KeepsTheFirstHandle) {
  // The slot outlives the test: so do the states.
  static AppState first;
  static AppState second;
  publish_app_handle(&first);
  publish_app_handle(&second);
  EXPECT_EQ(published_app_handle(), &first);
}

}  // namespace
}  // namespace zarvo
