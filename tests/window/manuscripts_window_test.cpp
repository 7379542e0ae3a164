// The Manuscripts view in the real window under Xvfb: an untitled file saved
// with Ctrl+S takes its first heading's name, a post package is created, a
// file changed on disk opens the conflict dialog and is reloaded, a planted
// proposal is accepted from its banner, and a video package's timeline tab
// lists its clips.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "helpers/file_utils.h"
#include "records/record.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"
#include "../manuscripts/manuscripts_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(ManuscriptsWindow, SavesNamesConflictsProposalsAndTimeline) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path root = env.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
  testing::write_file(root / "conflict.md", "disk v1");
  testing::write_file(root / "proposal.md", "old text");
  testing::write_file(root / "clip" / "manifest.json", R"({"packageKind": "video", "title": "Clip"})");
  testing::write_file(
      root / "clip" / "timeline.otio.json",
      R"({"tracks": {"children": [{"name": "V1", "children": [{"name": "Opening"}, {"name": "Closing"}]}]}})");
  AppStore store = testing::initial_local_store();
  store.manuscript_write_proposals.push_back(testing::proposal_record("proposal.md", "old text", "new text"));
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=manuscripts");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Manuscripts view is not checked";
  EXPECT_EQ(result["created"], true) << line;
  EXPECT_EQ(result["dirtyShown"], true) << line;
  EXPECT_EQ(result["savedPath"], "Travel notes.md") << line;
  EXPECT_EQ(result["renamedInTree"], true) << line;
  EXPECT_EQ(result["cleanAfterSave"], true) << line;
  EXPECT_EQ(*read_utf8_file(root / "Travel notes.md"), "# Travel notes\nfirst day");
  EXPECT_NE(result["packageMeta"].get<std::string>().find("图文"), std::string::npos) << line;
  EXPECT_EQ(read_json_or_default(root / "My post" / "manifest.json", nullptr)["packageKind"], "post");
  EXPECT_EQ(result["conflictShown"], true) << line;
  // The earlier "已保存" does not stand beside a save that did not happen.
  EXPECT_TRUE(result["conflictNotice"].is_null()) << line;
  EXPECT_EQ(result["reloaded"], "disk v2") << line;
  // The kept draft is a post package beside the original, not a loose
  // Markdown file the next start would take for an earlier product's.
  ASSERT_TRUE(result["copyMeta"].is_string()) << line;
  EXPECT_NE(result["copyMeta"].get<std::string>().find("图文"), std::string::npos) << line;
  ASSERT_TRUE(result["copyNotice"].is_string()) << line;
  EXPECT_NE(result["copyNotice"].get<std::string>().find("conflict-副本"), std::string::npos) << line;
  EXPECT_EQ(read_json_or_default(root / "conflict-副本" / "manifest.json", nullptr)["packageKind"], "post");
  EXPECT_EQ(*read_utf8_file(root / "conflict-副本" / "content.md"), "mine");
  EXPECT_FALSE(std::filesystem::exists(root / "conflict-副本.md"));
  EXPECT_EQ(*read_utf8_file(root / "conflict.md"), "disk v2");
  EXPECT_EQ(result["bannerShown"], true) << line;
  EXPECT_EQ(result["diffAdded"], Json::array({"+ new text"})) << line;
  EXPECT_EQ(result["accepted"], "new text") << line;
  EXPECT_EQ(result["bannerGone"], true) << line;
  EXPECT_EQ(*read_utf8_file(root / "proposal.md"), "new text");
  ASSERT_TRUE(result["clipRows"].is_array()) << line;
  ASSERT_EQ(result["clipRows"].size(), 2u) << line;
  EXPECT_NE(result["clipRows"][0].get<std::string>().find("Opening"), std::string::npos) << line;
  EXPECT_NE(result["clipRows"][1].get<std::string>().find("Closing"), std::string::npos) << line;
}

}  // namespace
}  // namespace zarvo
