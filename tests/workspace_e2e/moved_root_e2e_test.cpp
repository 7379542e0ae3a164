// The real program with its workspace folder renamed away while it runs: it
// notices the move by itself, tells the window once, refuses changes with
// the reason, and never makes a folder of the old name again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::reply_value;

constexpr std::string_view kLostText = "工作区文件夹已被移动或删除；请在 设置 → 工作区目录 里重新选择它";

TEST(MovedRootE2e, AFolderRenamedWhileTheProgramRunsIsToldOnceAndNeverMadeAgain) {
  testing::TempEnv env;
  const fs::path chosen = env.home() / "Documents" / "Zarvo";
  const fs::path moved = env.home() / "Documents" / "Zarvo-old";
  fs::create_directories(chosen);
  HeadlessSession app(ZARVO_PROGRAM);
  reply_value(app.invoke(1, "db:save-settings", Json{{"workspace_dir", chosen.string()}}));
  reply_value(app.invoke(2, "memory:add", Json{{"content", "第一件事"}}));

  fs::rename(chosen, moved);
  // Noticed with no change asked for: the folder watcher's turn looks.
  Json told = app.wait_for([](const Json& line) { return line.value("event", "") == "workspace:root-lost"; });
  const Json payload = told.is_object() ? told.value("payload", Json::object()) : Json::object();
  EXPECT_EQ(payload.value("path", ""), chosen.string());
  EXPECT_EQ(payload.value("message", ""), kLostText);

  Json added = app.invoke(3, "memory:add", Json{{"content", "第二件事"}});
  EXPECT_NE(added.dump().find(kLostText), std::string::npos) << added.dump();
  Json created = app.invoke(4, "skills:create", Json{{"name", "after-the-move"}});
  EXPECT_NE(created.dump().find(kLostText), std::string::npos) << created.dump();

  // The watcher and the start's background work go on for some turns; none
  // makes the old name again (a check that something does not happen).
  std::this_thread::sleep_for(std::chrono::seconds(4));
  reply_value(app.invoke(5, "db:get-settings", Json::object()));
  EXPECT_FALSE(fs::exists(chosen)) << "a folder of the old name was made again";
  EXPECT_EQ(app.events("workspace:root-lost").size(), 1u);
  EXPECT_EQ(app.finish(), 0);
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_FALSE(fs::exists(moved / "skills" / "after-the-move"));
}

}  // namespace
}  // namespace zarvo
