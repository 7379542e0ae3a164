// A folder added to 知识库 through the system's folder dialog in the real
// window under Xvfb: the test answers the GTK dialog with the keyboard, as a
// person does, and the registration line names the folder's space as the
// source list does, by the space's name, never by its id.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "support/folder_dialog.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(KnowledgeFolderWindow, AFolderPickedInTheSystemDialogIsRegisteredUnderTheSpaceName) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!testing::program_on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing::TempEnv env;
  // Files whose names share no first letter, so the dialog's completion
  // adds nothing to the typed folder.
  const fs::path folder = env.home() / "notes-folder";
  testing::write_file(folder / "alpha.md", "# Alpha\n");
  testing::write_file(folder / "beta.md", "# Beta\n");
  const std::string check = "--self-test=knowledge-folder";
  std::future<testing::WindowRun> running = std::async(std::launch::async, [&] {
    return testing::run_window_check(env, ZARVO_PROGRAM, check, 400, 0,
                                     "const folder = " + Json(folder.string()).dump() + ";");
  });
  const testing::DialogAnswer dialog = testing::answer_folder_dialog(testing::window_display_file(env, check),
                                                                     "选择要追踪的文件夹", env.home(), folder, running);
  testing::WindowRun run = running.get();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] == false) GTEST_SKIP() << "no front-end views in this build: the dialog is not reached";
  const std::string& line = run.line;
  EXPECT_TRUE(dialog.shown) << dialog.failure << "\n" << line;
  EXPECT_TRUE(dialog.closed) << dialog.failure << "\n" << line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["pressed"], true) << line;
  ASSERT_TRUE(result["picks"].is_array()) << line;
  EXPECT_EQ(result["picks"].back(), folder.string()) << line;

  EXPECT_EQ(result["answer"], "已登记“notes-folder · 默认空间”，共 2 个文件") << line;
  EXPECT_EQ(result["sources"], Json::array({"notes-folder · 默认空间"})) << line;
  EXPECT_EQ(result["counts"], Json::array({"2 个文件"})) << line;
}

}  // namespace
}  // namespace zarvo
