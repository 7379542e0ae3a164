// The person's own link at "manuscripts" in the real window under Xvfb: the
// Manuscripts view says where it leads and offers 信任这个链接, which lists
// the manuscripts through it; 设置 lists the trusted link and 取消信任 takes
// it back, after which the link is refused again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/folder_link_trust.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "records/record.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A step of the test's own, taken once the page told it `event`
// ("debug:ui-log" scope "link-check").
struct ToldStep {
  std::string event;
  std::function<void()> take;
};

// The check run with `steps` taken in turn as the page tells them, on a
// thread of the test's own that ends with the run.
testing::WindowRun run_with_told_steps(const testing::TempEnv& env, const std::string& check,
                                       const std::vector<ToldStep>& steps) {
  std::atomic<bool> stop = false;
  std::thread follower([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    size_t next = 0;
    while (!stop && next < steps.size() && std::chrono::steady_clock::now() < until) {
      if (testing::home_logs_hold(env, "scope=link-check event=" + steps[next].event)) steps[next++].take();
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, check, 120);
  stop = true;
  follower.join();
  return run;
}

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
  testing::WindowRun run = run_with_told_steps(env, "--self-test=manuscripts-link-swap",
                                               {{"shown",
                                                 [&] {
                                                   link_over(secret);
                                                   testing::write_file(space / "link-swapped.txt", "swapped\n");
                                                 }},
                                                {"refused", [&] {
                                                   link_over(target);
                                                   testing::write_file(space / "link-restored.txt", "restored\n");
                                                 }}});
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

// The lines around a trusted link after its target was swapped: 稿件's list
// empties and the refusal stands once; 设置 → 受信任的链接 offers to trust
// the link again where it leads now, as the refusal says, and a record
// whose workspace folder moved says so rather than naming another space.
// Once trusted again, the list is read through it and the refusal is gone.
TEST(ManuscriptsLinkWindow, TheLinesAroundATrustedLinkStayTrue) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path target = env.home() / "Dropbox" / "manuscripts";
  const fs::path space = env.home() / ".zarvo" / "spaces" / "default";
  testing::write_file(target / "第一章" / "manifest.json", R"({"packageKind": "post", "title": "第一章"})");
  testing::write_file(target / "第一章" / "content.md", "# 第一章\n");
  const fs::path moved_root = env.home() / "old-ws" / "spaces" / "default";
  testing::change_stored_home(env, [&](AppState& state) {
    Result<fs::path> root = workspace_root(state);
    ASSERT_TRUE(root) << root.error();
    fs::remove_all(*root / "manuscripts");
    fs::create_directory_symlink(target, *root / "manuscripts");
    Result<Json> described =
        dispatch_ipc_channel(state, "workspace:describe-folder-link", Json{{"name", "manuscripts"}});
    ASSERT_TRUE(described) << described.error();
    Result<Json> trusted =
        dispatch_ipc_channel(state, "workspace:trust-link",
                             Json{{"name", "manuscripts"}, {"identity", described->value("identity", std::string())}});
    ASSERT_TRUE(trusted) << trusted.error();
    // A record kept from before its workspace folder was moved elsewhere.
    Result<bool> kept = change_store(state, [&](AppStore& store) {
      Json& settings = store_settings(store);
      std::vector<TrustedFolderLink> links = stored_trusted_folder_links(settings);
      TrustedFolderLink earlier = links.at(0);
      earlier.root = moved_root.string();
      earlier.name = "media";
      links.push_back(earlier);
      store_trusted_folder_links(settings, links);
      return true;
    });
    ASSERT_TRUE(kept) << kept.error();
  });
  if (HasFatalFailure()) return;
  testing::WindowRun run = run_with_told_steps(env, "--self-test=trusted-link-lines",
                                               {{"listed", [&] {
                                                   fs::rename(target, target.parent_path() / "moved");
                                                   testing::write_file(target / "第二篇" / "manifest.json",
                                                                       R"({"packageKind": "post", "title": "第二篇"})");
                                                   testing::write_file(target / "第二篇" / "content.md", "# 第二篇\n");
                                                   testing::write_file(space / "link-swapped.txt", "swapped\n");
                                                 }}});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the lines are not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["listedFirst"], true) << line;
  EXPECT_EQ(result["swapped"], true) << line;
  EXPECT_EQ(result["refused"], true) << line;
  EXPECT_EQ(result["rowsAfterSwap"], Json::array()) << line;
  EXPECT_EQ(result["refusalsAfterSwap"], 1) << line;
  EXPECT_EQ(result["offerAfterSwap"], true) << line;
  EXPECT_EQ(result["settingsListed"], true) << line;
  const std::string rows = result["settingsRows"].dump();
  EXPECT_NE(rows.find("工作区文件夹已移动"), std::string::npos) << line;
  EXPECT_EQ(rows.find("属于另一个空间"), std::string::npos) << line;
  EXPECT_EQ(result["holdsAgain"], true) << line;
  EXPECT_EQ(result["listedAgain"], true) << line;
  EXPECT_EQ(result["rowsAgain"], Json::array({"第二篇"})) << line;
  EXPECT_EQ(result["refusalsAgain"], 0) << line;
}

}  // namespace
}  // namespace zarvo
