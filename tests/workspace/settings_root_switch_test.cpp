// A settings save that moves the workspace folder puts the new folder's
// collections into the store; one that leaves it where it was reads nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> advisor_ids(const AppState& state) {
  auto ids = with_store(state, [](const AppStore& s) {
    std::vector<std::string> out;
    for (const auto& a : s.advisors) out.push_back(a.id);
    return out;
  });
  EXPECT_TRUE(ids.ok());
  return ids.ok() ? ids.value() : std::vector<std::string>{};
}

TEST(SettingsRootSwitch, AMovedWorkspaceFolderIsReadIntoTheStore) {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.advisors.emplace_back().id = "from-the-store";
    return true;
  }));
  // An unchanged folder: the store's collections stay.
  ASSERT_TRUE(dispatch_ipc_channel(*state, "db:save-settings", Json{{"image_quality", "dark"}}).ok());
  EXPECT_EQ(advisor_ids(*state), std::vector<std::string>{"from-the-store"});

  // A chosen folder is the default space's root itself.
  fs::path chosen = env.root() / "chosen";
  testing::write_file(chosen / "advisors" / "a1" / "config.json", R"({"name":"A"})");
  auto saved = dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", chosen.string()}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(advisor_ids(*state), std::vector<std::string>{"a1"});
}

// One folder is one workspace however its setting spells it: a trailing
// separator, "." or a doubled one, "~", or a link to it name the same folder,
// the setting keeps one text for it and its spaces stay where they are, their
// memories listed. A relative path is refused with the reason and nothing
// changes.
// While one lives the process works in `folder`.
class WorkingIn {
 public:
  explicit WorkingIn(const fs::path& folder) : was_(fs::current_path()) { fs::current_path(folder); }
  ~WorkingIn() { fs::current_path(was_); }
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  fs::path was_;
};

TEST(SettingsRootSwitch, OneFolderIsOneWorkspaceHoweverItIsSpelled) {
  testing::TempEnv env;
  // Started in a folder of the test's own, where a relative path would land.
  const fs::path started_in = env.root() / "started" / "here";
  fs::create_directories(started_in);
  WorkingIn working(started_in);
  auto state = testing::make_test_app_state(env, Json::object());
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  auto setting = [&] { return send("db:get-settings", Json::object()).value().value("workspace_dir", ""); };
  auto listed = [&] { return send("memory:list", Json::object()).value().dump(); };
  const std::string base = (env.home() / ".zarvo").string();
  const fs::path chosen = env.root() / "chosen";
  fs::create_directories(chosen);
  fs::create_symlink(chosen, env.root() / "chosen-link");
  struct Folder {
    std::string kept;
    std::string memory;
    std::vector<std::string> spellings;
  };
  const std::vector<Folder> folders = {
      {base,
       "默认文件夹里的记忆",
       {base + "/", base + "/./", "/" + base, env.home().string() + "//.zarvo", "~/.zarvo/", "~/.zarvo/./"}},
      {fs::canonical(chosen).string(),
       "选定文件夹里的记忆",
       {chosen.string() + "/", chosen.string() + "/./", (env.root() / "chosen" / ".." / "chosen").string(),
        (env.root() / "chosen-link").string()}},
  };
  for (const Folder& folder : folders) {
    auto moved = send("db:save-settings", Json{{"workspace_dir", folder.kept}});
    ASSERT_TRUE(moved.ok()) << moved.error();
    ASSERT_TRUE(send("memory:add", Json{{"content", folder.memory}}).ok());
    for (const std::string& spelling : folder.spellings) {
      auto saved = send("db:save-settings", Json{{"workspace_dir", spelling}});
      ASSERT_TRUE(saved.ok()) << spelling << ": " << saved.error();
      EXPECT_EQ(setting(), folder.kept) << spelling;
      EXPECT_NE(listed().find(folder.memory), std::string::npos) << spelling << ": " << listed();
    }
  }

  for (const char* relative : {"docs/zarvo", "./zarvo", "../zarvo", "~other/zarvo"}) {
    auto refused = send("db:save-settings", Json{{"workspace_dir", relative}});
    EXPECT_FALSE(refused.ok()) << relative;
    if (refused.ok()) continue;
    EXPECT_EQ(refused.error(), std::string("「workspace_dir」须为绝对路径（以 / 或 ~/ 开头），「") + relative +
                                   "」是相对路径，会落在程序启动时所在的文件夹里，设置未保存")
        << relative;
    EXPECT_EQ(setting(), fs::canonical(chosen).string()) << relative;
    EXPECT_NE(listed().find("选定文件夹里的记忆"), std::string::npos) << relative;
    std::error_code ec;
    EXPECT_FALSE(fs::exists(started_in / relative, ec)) << relative;
  }
}

}  // namespace
}  // namespace zarvo
