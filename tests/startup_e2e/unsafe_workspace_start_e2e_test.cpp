// A workspace folder stored by an earlier choice that is the home folder,
// holds it or holds the app's data folder, through the real program: the
// start does not use it (nothing of the app is made there, the setting is
// the default workspace until the person chooses again) and the window is
// told why once; a later start says nothing more.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct Started {
  std::string workspace_dir;
  Json first_notice;
  Json second_notice;
};

Started start_program() {
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Started out;
  out.workspace_dir = testing::reply_value(app.invoke(1, "db:get-settings", Json::object())).value("workspace_dir", "");
  out.first_notice = testing::reply_value(app.invoke(2, "settings:take-workspace-notice", Json::object()))["notice"];
  out.second_notice = testing::reply_value(app.invoke(3, "settings:take-workspace-notice", Json::object()))["notice"];
  EXPECT_EQ(app.finish(), 0);
  return out;
}

TEST(UnsafeWorkspaceStart, AStoredWorkspaceHoldingTheHomeOrTheDataIsNotUsedAndTheWindowIsToldOnce) {
  struct Case {
    const char* name;
    const char* why;
  };
  const Case cases[] = {
      {"home", "它就是你的主文件夹"},
      {"/", "它包含你的主文件夹"},
      {"config", "它包含应用的数据文件夹"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempEnv env;
    const std::string name = c.name;
    const fs::path stored = name == "home" ? env.home() : name == "/" ? fs::path("/") : env.config_home();
    const fs::path store_path = env.app_data() / "zarvo-state.json";
    AppStore store = testing::initial_local_store();
    store.settings["workspace_dir"] = stored.string();
    testing::write_file(store_path, record_text(store));

    const Started first = start_program();
    const std::string fallback = (env.home() / ".zarvo").string();
    EXPECT_EQ(first.workspace_dir, fallback);
    ASSERT_TRUE(first.first_notice.is_object()) << first.first_notice.dump();
    EXPECT_EQ(first.first_notice.value("path", ""), stored.string());
    const std::string message = first.first_notice.value("message", "");
    EXPECT_NE(message.find(c.why), std::string::npos) << message;
    EXPECT_NE(message.find("这次启动没有使用它"), std::string::npos) << message;
    EXPECT_NE(message.find("请选择主文件夹里的一个文件夹"), std::string::npos) << message;
    EXPECT_TRUE(first.second_notice.is_null()) << first.second_notice.dump();
    // Nothing of a space was made in the folder refused (the machine's own
    // "/" has folders of these names).
    if (name != "/") {
      for (const char* folder : {"manuscripts", "knowledge", "media", "spaces"})
        EXPECT_FALSE(fs::exists(stored / folder)) << folder;
      EXPECT_FALSE(fs::exists(stored / ".zarvo" / "zarvo.lock"));
    }

    const Started later = start_program();
    EXPECT_EQ(later.workspace_dir, fallback);
    EXPECT_TRUE(later.first_notice.is_null()) << later.first_notice.dump();
  }
}

}  // namespace
}  // namespace zarvo
