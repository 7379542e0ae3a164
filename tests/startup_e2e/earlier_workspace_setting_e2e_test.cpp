// A relative workspace folder an earlier version stored (before the settings
// refused one), through the real program. That version took it from the
// folder it was started in, so the folder moved with every start. The first
// start now looks for it once, in the folder it runs in and then in the home
// folder, and keeps the folder it finds as its absolute path: a later start
// from elsewhere makes nothing where it runs. A text that names no folder to
// be found is refused with the reason, and the default base takes its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The test's current folder, which the program started inherits.
class WorkingIn {
 public:
  explicit WorkingIn(const fs::path& folder) : was_(fs::current_path()) {
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~WorkingIn() { fs::current_path(was_); }
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  fs::path was_;
};

// What the program started in `folder` answers: its workspace folder and
// the recent lines of its log.
struct Started {
  std::string workspace_dir;
  std::string log;
};

Started start_in(const fs::path& folder) {
  WorkingIn working(folder);
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json settings = testing::reply_value(app.invoke(1, "db:get-settings", Json::object()));
  Json recent = testing::reply_value(app.invoke(2, "logs:get-recent", Json{{"limit", 200}}));
  EXPECT_EQ(app.finish(), 0);
  return {settings.value("workspace_dir", ""), recent["lines"].dump()};
}

std::string stored_workspace_setting(const fs::path& store_path) {
  Json stored = Json::parse(testing::read_file(store_path), nullptr, false);
  if (!stored.is_object() || !stored["settings"].is_object()) return "";
  return stored["settings"].value("workspace_dir", "");
}

TEST(EarlierWorkspaceSetting, ARelativeFolderIsFoundOnceAndKeptAsItsAbsolutePath) {
  struct Case {
    const char* name;
    // Where the earlier version's folder lies (below the test's root; empty:
    // nowhere), and where the first start runs.
    const char* lies_in;
    const char* first_start_in;
    // A folder of that name in the home folder too.
    bool also_in_home;
    // Where the setting ends up: that folder, or the default base.
    bool found;
  };
  const Case cases[] = {
      {"in the folder started in", "launched", "launched", false, true},
      {"in the home folder", "home", "elsewhere", false, true},
      {"in the folder started in before the home folder", "launched", "launched", true, true},
      {"nowhere to be found", "", "elsewhere", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempEnv env;
    const fs::path store_path = env.app_data() / "zarvo-state.json";
    AppStore store = testing::initial_local_store();
    store.settings["workspace_dir"] = "my-work";
    testing::write_file(store_path, record_text(store));
    if (c.also_in_home) testing::write_file(env.home() / "my-work" / "manuscripts" / "其他.md", "other");
    fs::path earlier;
    if (*c.lies_in) {
      earlier = (std::string(c.lies_in) == "home" ? env.home() : env.root() / c.lies_in) / "my-work";
      testing::write_file(earlier / "manuscripts" / "旧稿.md", "# 旧稿");
      earlier = fs::canonical(earlier);
    }
    const std::string expected = c.found ? earlier.string() : (env.home() / ".zarvo").string();

    const Started first = start_in(env.root() / c.first_start_in);
    EXPECT_EQ(first.workspace_dir, expected);
    EXPECT_EQ(stored_workspace_setting(store_path), expected);
    const std::string reason = "工作区文件夹「my-work」是相对路径，在启动时所在的文件夹和主文件夹里都找不到它";
    EXPECT_EQ(first.log.find(reason) != std::string::npos, !c.found) << first.log.substr(0, 2000);
    if (!c.found) {
      EXPECT_FALSE(fs::exists(env.root() / c.first_start_in / "my-work"));
    }
    // A later start from another folder makes nothing there.
    const fs::path later = env.root() / "later";
    EXPECT_EQ(start_in(later).workspace_dir, expected);
    EXPECT_FALSE(fs::exists(later / "my-work"));
    if (c.found) {
      EXPECT_TRUE(fs::is_regular_file(earlier / "manuscripts" / "旧稿.md"));
    }
  }
}

}  // namespace
}  // namespace zarvo
