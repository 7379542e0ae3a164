// The person's own link at "manuscripts" in the real window under Xvfb: the
// Manuscripts view says where it leads and offers 信任这个链接, which lists
// the manuscripts through it; 设置 lists the trusted link and 取消信任 takes
// it back, after which the link is refused again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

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

// The link exchanged between the offer and the click: renamed over by one to
// another folder (whose name holds a direction mark), then put back as a
// new link to the first folder. Each click after a change is refused with
// the words, shows where the link leads now, and records nothing; the
// click on the link as shown trusts it.
TEST(ManuscriptsLinkWindow, ALinkChangedAfterTheOfferShowedItIsNotTrusted) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path target = env.home() / "Dropbox" / "manuscripts";
  const fs::path secret = env.home() / ".ssh" / "keys\u202Etxt";
  const fs::path space = env.home() / ".zarvo" / "spaces" / "default";
  const fs::path place = space / "manuscripts";
  testing::write_file(target / "第一章" / "manifest.json", R"({"packageKind": "post", "title": "第一章"})");
  testing::write_file(target / "第一章" / "content.md", "# 第一章\n");
  testing::write_file(secret / "id_test", "PRIVATE KEY\n");
  fs::create_directories(space);
  fs::create_symlink(target, place);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));
  auto link_over = [&](const fs::path& to) {
    fs::create_symlink(to, space / "manuscripts.new");
    fs::rename(space / "manuscripts.new", place);
  };
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    bool swapped = false;
    while (!stop && std::chrono::steady_clock::now() < until) {
      if (!swapped && testing::home_logs_hold(env, "scope=link-check event=shown")) {
        link_over(secret);
        testing::write_file(space / "link-swapped.txt", "swapped\n");
        swapped = true;
      }
      if (swapped && testing::home_logs_hold(env, "scope=link-check event=refused")) {
        link_over(target);
        testing::write_file(space / "link-restored.txt", "restored\n");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=manuscripts-link-swap", 120);
  stop = true;
  swapper.join();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the offer is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  auto said = [&](const char* key) { return result[key].is_string() ? result[key].get<std::string>() : ""; };
  EXPECT_NE(said("shownFirst").find("指向" + target.string()), std::string::npos) << line;
  EXPECT_EQ(result["swapped"], true) << line;
  EXPECT_EQ(result["refusedShown"], true) << line;
  // Where it leads now, the direction mark spelled out rather than turning the text.
  const std::string secret_shown = (env.home() / ".ssh").string() + "/keys\\u{202E}txt";
  EXPECT_NE(said("shownAfterRefusal").find(secret_shown), std::string::npos) << line;
  EXPECT_EQ(said("shownAfterRefusal").find("\u202E"), std::string::npos) << line;
  EXPECT_TRUE(result["trustedAfterRefusal"]["links"].is_array() && result["trustedAfterRefusal"]["links"].empty())
      << line;
  EXPECT_EQ(result["listAfterRefusal"], false) << line;
  EXPECT_EQ(result["restored"], true) << line;
  EXPECT_EQ(result["refusedAgain"], true) << line;
  EXPECT_NE(said("shownAgain").find("指向" + target.string()), std::string::npos) << line;
  EXPECT_EQ(result["listedAfterTrust"], true) << line;
  EXPECT_EQ(result["offerAfterTrust"], false) << line;
  // What was recorded is the link to the first folder, and nothing of the other.
  const std::string stored = testing::read_file(env.app_data() / "zarvo-state.json");
  EXPECT_NE(stored.find(target.string()), std::string::npos);
  EXPECT_EQ(stored.find(".ssh"), std::string::npos);
  EXPECT_FALSE(fs::exists(secret / "link-swapped.txt"));
}

}  // namespace
}  // namespace zarvo
