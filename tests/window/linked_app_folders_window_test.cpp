// "knowledge" and "media" moved to the person's own folder and linked back
// while the app was stopped, in the real window under Xvfb: 知识库 and 媒体库
// each say so at once with 信任这个链接, and once trusted, the notes behind
// the link are listed, its picture is shown and an import lands behind it.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "helpers/folder_files.h"
#include "records/record.h"
#include "support/folder_dialog.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

size_t files_in(const fs::path& folder) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

TEST(LinkedAppFoldersWindow, MediaAndKnowledgeSayTheyAreLinksAndFollowThemOnceTrusted) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!testing::program_on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing::TempEnv env;
  const fs::path space = env.home() / ".zarvo" / "spaces" / "default";
  // Two notes taken in the app, then the folder moved away and linked back.
  testing::change_stored_home(env, [](AppState& state) {
    for (const char* title : {"定价心得", "评论区的吐槽"}) {
      auto added = dispatch_ipc_channel(state, "knowledge:ingest-entry",
                                        Json{{"kind", "text-note"},
                                             {"content", {{"title", title}, {"text", std::string(title) + "的笔记"}}}});
      ASSERT_TRUE(added.ok()) << added.error();
    }
  });
  if (HasFatalFailure()) return;
  const fs::path knowledge = env.home() / "Dropbox" / "knowledge";
  const fs::path media = env.home() / "Dropbox" / "media";
  fs::create_directories(knowledge.parent_path());
  fs::rename(space / "knowledge", knowledge);
  fs::create_directory_symlink(knowledge, space / "knowledge");
  testing::write_png(media / "imports" / "a.png", 24, 16, 1);
  const Json entry{{"id", "a"},
                   {"title", "封面草图"},
                   {"source", "imported"},
                   {"mimeType", "image/png"},
                   {"createdAt", "2026-05-01T00:00:00Z"},
                   {"updatedAt", "2026-05-01T00:00:00Z"},
                   {"absolutePath", (space / "media" / "imports" / "a.png").string()},
                   {"relativePath", "imports/a.png"}};
  testing::write_file(media / "catalog.json", Json{{"assets", Json::array({entry})}, {"version", 1}}.dump());
  fs::remove_all(space / "media");
  fs::create_directory_symlink(media, space / "media");
  const fs::path pick = env.home() / "pick.png";
  testing::write_png(pick, 20, 12, 2);

  const std::string check = "--self-test=linked-app-folders";
  std::future<testing::WindowRun> running =
      std::async(std::launch::async, [&] { return testing::run_window_check(env, ZARVO_PROGRAM, check, 220); });
  const testing::DialogAnswer dialog = testing::answer_file_dialog(testing::window_display_file(env, check),
                                                                   "选择要导入媒体库的文件", env.home(), pick, running);
  testing::WindowRun run = running.get();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the views are not checked";
  const std::string& line = run.line;
  auto said = [&](const char* key) { return result[key].is_string() ? result[key].get<std::string>() : ""; };
  EXPECT_EQ(result["step"], "done") << line;
  // Told at once, before anything is asked of the folder.
  EXPECT_EQ(result["knowledgeOffer"], true) << line;
  EXPECT_NE(said("knowledgeOfferText").find("是一个链接，指向" + knowledge.string()), std::string::npos) << line;
  EXPECT_EQ(result["notesBefore"], Json::array()) << line;
  EXPECT_EQ(result["knowledgeOfferGone"], true) << line;
  EXPECT_EQ(result["catalogListed"], true) << line;
  EXPECT_EQ(result["notesAfter"].size(), 2u) << line;
  EXPECT_EQ(result["mediaOffer"], true) << line;
  EXPECT_NE(said("mediaOfferText").find("是一个链接，指向" + media.string()), std::string::npos) << line;
  EXPECT_EQ(result["mediaOfferGone"], true) << line;
  EXPECT_EQ(result["pictureShown"], true) << line;
  EXPECT_TRUE(dialog.shown) << dialog.failure << "\n" << line;
  EXPECT_EQ(result["imported"], true) << line;
  EXPECT_EQ(result["listedAfterImport"], 2) << line;
  // The import lies behind the link; both links are as the person left them.
  EXPECT_EQ(files_in(media / "imports"), 2u);
  EXPECT_EQ(read_json_file(media / "catalog.json").value()["assets"].size(), 2u);
  EXPECT_TRUE(fs::is_symlink(space / "media"));
  EXPECT_TRUE(fs::is_symlink(space / "knowledge"));
}

}  // namespace
}  // namespace zarvo
