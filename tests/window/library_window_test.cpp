// The Subjects, Media and Cover views in the real window under Xvfb: a brand
// with a picture and a product bound to it are made, the product cannot name
// the moved brand as its own, both are deleted; a prepared media asset shows
// its picture; two placeholder covers are generated and shown.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "helpers/folder_files.h"
#include "support/folder_dialog.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

fs::path space_root(const testing::TempEnv& env) { return env.home() / ".zarvo" / "spaces" / "default"; }

// A one-page PDF whose text layer says `text` (plain ASCII).
std::string text_layer_pdf(const std::string& text) {
  const std::string stream = "BT /F1 18 Tf 72 720 Td (" + text + ") Tj ET";
  const std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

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

// On a machine without a working bubblewrap (the sandbox program the
// person set is a bwrap that cannot make its namespaces), the tools that make a
// video's still and read a PDF's text cannot run: 媒体库 with a video and
// 知识库 each say so once, naming the package to install; a folder whose PDF
// was not read for it says so, briefly, on its row in 文档源 and 索引.
TEST(MediaWindow, WithoutBubblewrapTheViewsSayWhatIsMissingOnce) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path tools = env.root() / "no-sandbox-bin";
  testing::write_file(tools / "bwrap",
                      "#!/bin/sh\necho 'bwrap: Creating new namespace failed: Operation not permitted' >&2\nexit 1\n");
  fs::permissions(tools / "bwrap", fs::perms::owner_all);
  testing::ScopedVariables variables;
  variables.set("ZARVO_BWRAP", (tools / "bwrap").string());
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
  const fs::path papers = env.home() / "papers";
  testing::write_file(papers / "report.pdf", text_layer_pdf("The launch is in May."));
  testing::write_file(papers / "notes.md", "# Notes\n\nThe venue is booked.\n");
  testing::register_tracked_folder(env, papers);
  if (HasFatalFailure()) return;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=content-tools-missing", 150);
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
  // The folder's rows name the cause; the one notice above says how to mend it.
  const std::string partly = "其中的 PDF 没有读取：缺少可用的 bubblewrap";
  EXPECT_EQ(result["indexIdle"], true) << run.line;
  EXPECT_EQ(result["sourceRow"], (Json{{"partlyRead", partly}, {"notRead", nullptr}})) << run.line;
  EXPECT_EQ(result["sourcesNotices"], 1) << run.line;
  EXPECT_EQ(result["scope"]["partlyRead"], partly) << run.line;
  // Its scope reads 未读取 beside that reason, not 待处理.
  EXPECT_EQ(result["scope"]["status"], "未读取") << run.line;
  // No lane, the scope's or the whole index's, says it waits for work that
  // will not come: the unread PDF's lanes read 未读取 too.
  for (const Json* lanes : {&result["scope"]["lanes"], &result["overallLanes"]}) {
    ASSERT_TRUE(lanes->is_array() && !lanes->empty()) << run.line;
    for (const Json& lane : *lanes) EXPECT_EQ(lane.get<std::string>().find("待处理"), std::string::npos) << run.line;
  }
  EXPECT_NE(result["overallStatus"], "待处理") << run.line;
  EXPECT_EQ(result["indexNotices"], 1) << run.line;
}

// 媒体库 → 导入文件 while the workspace's "media/imports" is a link: the
// refusal names the link; once the link is gone the line is not shown after
// 刷新, nor after a return to the view.
TEST(MediaWindow, ALinksRefusalIsNotShownOnceTheLinkIsGone) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!testing::program_on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing::TempEnv env;
  const fs::path elsewhere = env.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(space_root(env) / "media");
  const fs::path imports = space_root(env) / "media" / "imports";
  fs::create_directory_symlink(elsewhere, imports);
  const fs::path sample = env.home() / "sample.wav";
  testing::write_file(sample, "RIFF not really a sound");
  // The page's word that it read the refusal: then the link goes.
  std::atomic<bool> stop{false};
  std::atomic<bool> removed{false};
  std::thread follower([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!stop && std::chrono::steady_clock::now() < until) {
      if (testing::home_logs_hold(env, "scope=media-check event=refused")) {
        fs::remove(imports);
        testing::write_file(space_root(env) / "link-gone.txt", "gone\n");
        removed = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const std::string check = "--self-test=media-link-gone";
  std::future<testing::WindowRun> running =
      std::async(std::launch::async, [&] { return testing::run_window_check(env, ZARVO_PROGRAM, check, 200); });
  const testing::DialogAnswer dialog =
      testing::answer_file_dialog(testing::window_display_file(env, check), "选择要导入媒体库的文件", env.home(),
                                  sample, running);
  testing::WindowRun run = running.get();
  stop = true;
  follower.join();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the view is not checked";
  const std::string& line = run.line;
  EXPECT_TRUE(dialog.shown) << dialog.failure << "\n" << line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["refused"], true) << line;
  EXPECT_NE(result["refusal"].get<std::string>().find("media/imports」是一个链接"), std::string::npos) << line;
  EXPECT_TRUE(removed) << line;
  EXPECT_EQ(result["linkGone"], true) << line;
  EXPECT_TRUE(result["afterRefresh"].is_null()) << line;
  EXPECT_TRUE(result["afterReturn"].is_null()) << line;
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
