// The knowledge view in the real window under Xvfb: a note typed and
// imported shows as new, imported again as a duplicate with what matched,
// and is deleted after confirming; its folder is gone. The other tabs: a
// typed folder is registered with its file count and removed (the folder
// stays), a saved video shows "failed" with its message, an image is
// imported then reused, and the import status shows the catalog's counts
// and limits.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(KnowledgeWindow, ATypedNoteIsImportedFoundAsADuplicateAndDeleted) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path notes = env.home() / ".zarvo" / "window-notes";
  for (int i = 0; i < 5; ++i) testing::write_file(notes / ("n" + std::to_string(i) + ".md"), "x");
  for (int i = 0; i < 3; ++i) testing::write_file(notes / "sub" / ("s" + std::to_string(i) + ".md"), "x");
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=knowledge");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const Json& result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the knowledge view is not checked";
  EXPECT_EQ(result["startsOnChat"], true) << run.line;
  EXPECT_EQ(result["listingNotice"], "knowledge catalog is not available yet") << run.line;
  EXPECT_EQ(result["firstAnswer"], "已导入新笔记") << run.line;
  EXPECT_EQ(result["firstOutcome"], "新笔记") << run.line;
  ASSERT_TRUE(result["noteId"].is_string()) << run.line;
  EXPECT_EQ(result["secondOutcome"], "重复") << run.line;
  EXPECT_EQ(result["matched"], "匹配：sourceUrl:store") << run.line;
  EXPECT_EQ(result["question"], "删除笔记“窗口里的笔记”及其文件夹？此操作无法撤销。") << run.line;
  EXPECT_EQ(result["deleted"], true) << run.line;
  EXPECT_EQ(result["deleteNotice"], "已删除") << run.line;
  EXPECT_EQ(result["tabs"], Json::array({"笔记", "视频", "文档源", "图片", "导入状态"})) << run.line;
  EXPECT_EQ(result["sourceAnswer"], "已登记“Tracked Folder”，共 8 个文件") << run.line;
  EXPECT_EQ(result["sourceCount"], "8 个文件") << run.line;
  EXPECT_EQ(result["sourceSamples"], 6) << run.line;
  EXPECT_EQ(result["sourceDeleted"], true) << run.line;
  EXPECT_EQ(result["sourceNotice"], "已删除") << run.line;
  EXPECT_EQ(result["videoTitle"], "窗口里的视频") << run.line;
  EXPECT_EQ(result["videoStatus"], "失败") << run.line;
  EXPECT_EQ(result["videoError"], "内置 yt-dlp 服务已移除。") << run.line;
  EXPECT_EQ(result["imageFirst"], "新导入") << run.line;
  EXPECT_EQ(result["imageSecond"], "已复用") << run.line;
  EXPECT_EQ(result["imageRows"], 1) << run.line;
  EXPECT_EQ(result["imageAnswer"], "新导入 0 张，复用 1 张") << run.line;
  EXPECT_TRUE(result["healthError"].is_null()) << run.line;
  EXPECT_EQ(result["healthBatch"], "64 项") << run.line;
  EXPECT_EQ(result["healthImages"], "1") << run.line;
  EXPECT_EQ(testing::read_file(notes / "sub" / "s0.md"), "x");
  fs::path knowledge = env.home() / ".zarvo" / "spaces" / "default" / "knowledge";
  EXPECT_TRUE(fs::exists(knowledge / "redbook")) << knowledge;
  EXPECT_FALSE(fs::exists(knowledge / "redbook" / result["noteId"].get<std::string>())) << run.line;
}

}  // namespace
}  // namespace zarvo
