// The Plugins view in the real window under Xvfb: a plugin folder installed
// by typing its path (listed switched off), enabled only after the
// confirmation that lists its server command, switched off again, and
// removed after the confirmation.
#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/window_harness.h"
#include "../plugins/plugin_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(PluginsWindow, InstallsConfirmsEnablesDisablesAndRemoves) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path plugin = env.root() / "writer";
  testing::write_writer_plugin(plugin);
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  testing::write_file(workspace / "plugin-test.json", Json{{"plugin", plugin.string()}}.dump());

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=plugins");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Plugins view is not checked";
  EXPECT_EQ(result["pathsRead"], true) << line;
  EXPECT_EQ(result["installedOff"], true) << line;
  EXPECT_EQ(result["installedLabel"], "已关闭") << line;
  EXPECT_EQ(result["confirmShown"], true) << line;
  EXPECT_EQ(result["enabledBeforeConfirm"], false) << line;
  const fs::path root = env.app_data() / "quenda-plugins" / "cache" / "local" / "writer" / "local";
  ASSERT_TRUE(result["confirmCommands"].is_array()) << line;
  EXPECT_NE(std::find(result["confirmCommands"].begin(), result["confirmCommands"].end(),
                      Json((root / "bin" / "server").string())),
            result["confirmCommands"].end())
      << line;
  EXPECT_EQ(result["enabledLabel"], "已启用") << line;
  EXPECT_EQ(result["disabledLabel"], "已关闭") << line;
  ASSERT_TRUE(result["detailsText"].is_string()) << line;
  EXPECT_NE(result["detailsText"].get<std::string>().find("mcp.server"), std::string::npos) << line;
  EXPECT_EQ(result["removed"], true) << line;
  EXPECT_FALSE(fs::exists(env.app_data() / "quenda-plugins" / "cache" / "local" / "writer"));
}

}  // namespace
}  // namespace zarvo
