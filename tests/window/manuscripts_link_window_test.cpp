// The person's own link at "manuscripts" in the real window under Xvfb: the
// Manuscripts view says where it leads and offers 信任这个链接, which lists
// the manuscripts through it; 设置 lists the trusted link and 取消信任 takes
// it back, after which the link is refused again.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "records/record.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(ManuscriptsLinkWindow, ALinkOfThePersonsOwnIsTrustedListedAndUntrusted) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path target = env.home() / "Dropbox" / "manuscripts";
  const fs::path place = env.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
  testing::write_file(target / "第一章" / "manifest.json", R"({"packageKind": "post", "title": "第一章"})");
  testing::write_file(target / "第一章" / "content.md", "# 第一章\n");
  fs::create_directories(place.parent_path());
  fs::create_symlink(target, place);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=manuscripts-link", 90);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the offer is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["offerShown"], true) << line;
  EXPECT_NE(result["offerText"].get<std::string>().find("是一个链接，指向" + target.string()), std::string::npos)
      << line;
  EXPECT_EQ(result["listedAfterTrust"], true) << line;
  EXPECT_EQ(result["offerAfterTrust"], false) << line;
  EXPECT_TRUE(result["noticeAfterTrust"].is_null() || result["noticeAfterTrust"] == "") << line;
  EXPECT_EQ(result["listOkAfterTrust"], true) << line;
  EXPECT_EQ(result["settingsListed"], true) << line;
  EXPECT_NE(result["settingsRow"].get<std::string>().find(target.string()), std::string::npos) << line;
  EXPECT_NE(result["settingsRow"].get<std::string>().find("正在跟随"), std::string::npos) << line;
  EXPECT_EQ(result["untrusted"], true) << line;
  EXPECT_EQ(result["refusedAgain"], true) << line;
  EXPECT_TRUE(fs::is_symlink(place));
}

}  // namespace
}  // namespace zarvo
