// The Subjects, Media and Cover views in the real window under Xvfb: a brand
// with a picture and a product bound to it are made, the product cannot name
// the moved brand as its own, both are deleted; a prepared media asset shows
// its picture; two placeholder covers are generated and shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "helpers/folder_files.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

fs::path space_root(const testing::TempEnv& env) { return env.home() / ".zarvo" / "spaces" / "default"; }

TEST(SubjectsWindow, ABrandAndItsProductAreMadeRefusedAndDeleted) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::write_png(space_root(env) / "subject-logo.png", 24, 16, 1);
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=subjects");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the subjects view is not checked";
  EXPECT_EQ(result["categories"], Json::array({"品牌", "商品"})) << run.line;
  EXPECT_EQ(result["brandListed"], true) << run.line;
  EXPECT_EQ(result["brandPicture"], true) << run.line;
  EXPECT_EQ(result["logoRead"], true) << run.line;
  EXPECT_EQ(result["brandPictureUrl"], true) << run.line;
  EXPECT_EQ(result["brandPictureWidth"], 24) << run.line;
  EXPECT_EQ(result["productListed"], true) << run.line;
  EXPECT_EQ(result["productBrand"], "品牌 Acme") << run.line;
  EXPECT_EQ(result["refusal"], "商品不能绑定自身为品牌") << run.line;
  EXPECT_EQ(result["productDeleted"], true) << run.line;
  EXPECT_EQ(result["brandDeleted"], true) << run.line;
  EXPECT_EQ(result["step"], "done") << run.line;
  auto catalog = read_json_file(space_root(env) / "assets" / "catalog.json");
  ASSERT_TRUE(catalog) << run.line;
  EXPECT_EQ((*catalog)["subjects"], Json::array());
  EXPECT_EQ(read_json_file(space_root(env) / "assets" / "categories.json").value()["categories"].size(), 2u);
}

TEST(MediaWindow, APreparedAssetShowsItsPicture) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  fs::path media = space_root(env) / "media";
  fs::path picture = media / "imports" / "dot.png";
  testing::write_png(picture, 40, 30, 1);
  Json asset{{"id", "m1"},
             {"source", "imported"},
             {"title", "准备好的图片"},
             {"mimeType", "image/png"},
             {"createdAt", "2025-01-01T00:00:00Z"},
             {"updatedAt", "2025-01-01T00:00:00Z"},
             {"absolutePath", picture.string()},
             {"relativePath", "imports/dot.png"}};
  testing::write_file(media / "catalog.json", Json{{"assets", {asset}}, {"version", 1}}.dump());
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=media");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the media view is not checked";
  EXPECT_EQ(result["titles"], Json::array({"准备好的图片"})) << run.line;
  EXPECT_EQ(result["pictureLoaded"], true) << run.line;
  EXPECT_EQ(result["pictureWidth"], 40) << run.line;
  EXPECT_EQ(result["pictureUrl"], true) << run.line;
}

// On a machine without a working bubblewrap (a bwrap that cannot make its
// namespaces stands first on the program's PATH), the tools that make a
// video's still and read a PDF's text cannot run: 媒体库 with a video and
// 知识库 each say so once, naming the package to install.
TEST(MediaWindow, WithoutBubblewrapTheViewsSayWhatIsMissingOnce) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path tools = env.root() / "no-sandbox-bin";
  testing::write_file(tools / "bwrap",
                      "#!/bin/sh\necho 'bwrap: Creating new namespace failed: Operation not permitted' >&2\nexit 1\n");
  fs::permissions(tools / "bwrap", fs::perms::owner_all);
  testing::ScopedVariables variables;
  const char* path = std::getenv("PATH");
  variables.set("PATH", tools.string() + ":" + (path ? path : "/usr/bin:/bin"));
  fs::path media = space_root(env) / "media";
  testing::write_file(media / "imports" / "clip.mp4", "not really a video");
  Json asset{{"id", "v1"},
             {"source", "imported"},
             {"title", "准备好的视频"},
             {"mimeType", "video/mp4"},
             {"createdAt", "2025-01-01T00:00:00Z"},
             {"updatedAt", "2025-01-01T00:00:00Z"},
             {"absolutePath", (media / "imports" / "clip.mp4").string()},
             {"relativePath", "imports/clip.mp4"}};
  testing::write_file(media / "catalog.json", Json{{"assets", {asset}}, {"version", 1}}.dump());
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=content-tools-missing", 90);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the views are not checked";
  EXPECT_EQ(result["step"], "done") << run.line;
  EXPECT_EQ(result["mediaTitles"], Json::array({"准备好的视频"})) << run.line;
  EXPECT_EQ(result["media"],
            Json::array({"没有可用的 bubblewrap，视频无法生成预览图。请安装 bubblewrap 软件包（例如 sudo apt install "
                         "bubblewrap）。"}))
      << run.line;
  EXPECT_EQ(result["knowledge"],
            Json::array({"没有可用的 bubblewrap，PDF 的文字无法读取。请安装 bubblewrap 软件包（例如 sudo apt install "
                         "bubblewrap）。"}))
      << run.line;
  EXPECT_EQ(result["knowledgeTabs"], (Json{{"目录", 1}, {"文档源", 1}, {"索引", 1}})) << run.line;
}

TEST(CoverWindow, TwoPlaceholderCoversAreGeneratedAndShown) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=covers");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the cover view is not checked";
  EXPECT_EQ(result["notice"], "已生成 2 张封面") << run.line;
  EXPECT_EQ(result["titles"], Json::array({"Cover 1", "Cover 2"})) << run.line;
  EXPECT_EQ(result["picturesLoaded"], true) << run.line;
  EXPECT_EQ(result["listed"], 2) << run.line;
  EXPECT_EQ(read_json_file(space_root(env) / "cover" / "catalog.json").value()["assets"].size(), 2u);
}

}  // namespace
}  // namespace zarvo
