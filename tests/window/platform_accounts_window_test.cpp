// The view 平台账号 in the real window under Xvfb while a capture client
// imports through the window program's own daemon: the empty view names the
// import address, the imported account is listed, its detail shows the
// waiting video post as 等待转写 and a post's date as a local time, a batch
// sent while the view is open shows without a click, and 记忆 lists the
// memories the import wrote in the person's words.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "support/daemon_program.h"
#include "support/raw_http_client.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::http_request;
using testing::raw_request;

// The home's daemon on, on any free port.
void enable_daemon(const testing::TempEnv& env) {
  testing::change_stored_home(env, [](AppState& state) {
    ASSERT_TRUE(change_store(state, [](AppStore& store) {
                  testing::enable_daemon_on_any_port(store);
                  return true;
                }).ok());
  });
}

// A capture client's request to the window program's daemon, with its token.
auto post_to_daemon(const testing::TempEnv& env, int port, const std::string& path, const Json& body) {
  std::string token = testing::read_file(env.app_data() / "assistant-daemon.token");
  while (!token.empty() && token.back() == '\n') token.pop_back();
  return raw_request(port, http_request("POST", path, json_compact_text(body), {{"Authorization", "Bearer " + token}}));
}

TEST(PlatformAccountsWindow, ListsTheImportedAccountAndFollowsABatchWhileOpen) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  enable_daemon(env);
  if (HasFatalFailure()) return;

  std::atomic<bool> stop{false};
  std::atomic<bool> imported{false};
  std::atomic<bool> followed{false};
  std::thread client([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int port = 0;
    auto post = [&](const std::string& path, const Json& body) { return post_to_daemon(env, port, path, body); };
    while (!stop && std::chrono::steady_clock::now() < until) {
      if (!port) port = testing::told_port(env, "platform-accounts");
      if (port && !imported) {
        // Once the page shows the empty view, as a person would see it first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        (void)post("/api/accounts/import-sessions",
                   Json{{"platform", "xhs"}, {"platformUserId", "u-1"}, {"username", "小鹿"}});
        (void)post("/api/accounts/account-u-1/posts/batch",
                   Json{{"posts", Json::array({Json{{"platformPostId", "p1"},
                                                    {"title", "第一篇"},
                                                    {"publishedAt", "2026-12-24T10:00:00Z"}},
                                               Json{{"platformPostId", "v1"},
                                                    {"title", "一段视频"},
                                                    {"videoUrl", "http://127.0.0.1:9/v1.mp4"}}})}});
        imported = true;
      }
      if (imported && !followed && testing::home_logs_hold(env, "scope=platform-accounts event=detail-open")) {
        (void)post("/api/accounts/account-u-1/posts/batch",
                   Json{{"posts", Json::array({Json{{"platformPostId", "p-new"}, {"title", "新来的"}}})}});
        followed = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=platform-accounts", 120);
  stop = true;
  client.join();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the accounts view is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_GT(result["port"].get<int>(), 0) << line;
  EXPECT_EQ(result["emptyShown"], true) << line;
  const std::string empty = result["emptyText"].is_string() ? result["emptyText"].get<std::string>() : "";
  EXPECT_NE(empty.find("/api/accounts"), std::string::npos) << line;
  EXPECT_NE(empty.find("assistant-daemon.token"), std::string::npos) << line;
  const std::string token = testing::read_file(env.app_data() / "assistant-daemon.token");
  EXPECT_EQ(empty.find(token.substr(0, 16)), std::string::npos) << "the token is never shown";
  EXPECT_TRUE(imported);
  EXPECT_EQ(result["listed"], true) << line;
  EXPECT_NE(result["accountText"].get<std::string>().find("小鹿"), std::string::npos) << line;
  EXPECT_NE(result["accountText"].get<std::string>().find("2 篇作品"), std::string::npos) << line;
  EXPECT_NE(result["bindings"].dump().find("已绑定 @小鹿"), std::string::npos) << line;
  EXPECT_EQ(result["detailShown"], true) << line;
  EXPECT_EQ(result["videoState"], "等待转写") << line;
  EXPECT_NE(result["learning"].get<std::string>().find("等待视频转写"), std::string::npos) << line;
  EXPECT_EQ(result["postsBefore"], 2) << line;
  EXPECT_TRUE(followed);
  EXPECT_EQ(result["batchShown"], true) << line;
  EXPECT_EQ(result["postsAfter"], 3) << line;
  // The profile learned at the import's start reads rendered and says that
  // it was learned from none of the three posts.
  EXPECT_EQ(result["profileHeading"], "创作档案：@小鹿") << line;
  EXPECT_EQ(result["profileRaw"], Json::array()) << line;
  EXPECT_EQ(result["profileMillis"], false) << line;
  EXPECT_EQ(result["skillHeading"], "账号写作风格技能：@小鹿") << line;
  EXPECT_EQ(result["skillRaw"], Json::array()) << line;
  EXPECT_EQ(result["platformRaw"], Json::array()) << line;
  ASSERT_TRUE(result["candidateKinds"].is_array()) << line;
  EXPECT_FALSE(result["candidateKinds"].empty()) << line;
  for (const auto& kind : result["candidateKinds"])
    EXPECT_EQ(kind.get<std::string>().find("account_"), std::string::npos) << line;
  EXPECT_EQ(result["profileStale"], "这份按 0 条内容学习；现已导入 3 条，视频转写完成后会重新学习。") << line;
  EXPECT_NE(result["countsAfter"].get<std::string>().find("3 篇作品"), std::string::npos) << line;
  EXPECT_EQ(result["countsFollowed"], true) << line;
  // The post's date as the other views write a time, not its stored text.
  ASSERT_TRUE(result["postDate"].is_string()) << line;
  EXPECT_TRUE(std::regex_match(result["postDate"].get<std::string>(),
                               std::regex(R"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{2}:\d{2})")))
      << line;
  // The memories the import wrote: the platform and the kinds by their
  // names, a guardrail called one, the time written as the other views do.
  ASSERT_TRUE(result["memories"].is_array()) << line;
  ASSERT_FALSE(result["memories"].empty()) << line;
  for (const Json& memory : result["memories"]) {
    ASSERT_TRUE(memory["content"].is_string()) << line;
    const std::string content = memory["content"].get<std::string>();
    EXPECT_EQ(content.rfind("账号 @小鹿（小红书）的创作禁区：", 0), 0u) << line;
    // The type says 账号画像; the tags do not say it again.
    EXPECT_EQ(memory["tags"], (Json{"小红书", "创作禁区"})) << line;
    EXPECT_EQ(memory["type"], "账号画像") << line;
  }
  // Each change in 变更历史 reads as its memory does in the list.
  ASSERT_TRUE(result["historyContents"].is_array()) << line;
  ASSERT_FALSE(result["historyContents"].empty()) << line;
  for (const Json& content : result["historyContents"])
    EXPECT_EQ(content.get<std::string>().rfind("账号 @小鹿（小红书）的创作禁区：", 0), 0u) << line;
  for (const Json& time : result["memoryTimes"]) {
    ASSERT_TRUE(time.is_string()) << line;
    EXPECT_TRUE(
        std::regex_match(time.get<std::string>(), std::regex(R"(更新于 \d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{2}:\d{2})")))
        << line;
  }
}

// An account whose post file was replaced by a link to a file of the
// person's and whose CreatorProfile.md by a named pipe: the detail names
// both with why (the link refusal's words), counts the left-out post with
// the posts as the list does, and the profile says why it shows nothing.
TEST(PlatformAccountsWindow, TheDetailNamesWhatItLeftOutAndWhy) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  enable_daemon(env);
  if (HasFatalFailure()) return;
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  const fs::path elsewhere = env.root() / "elsewhere.json";
  testing::write_file(elsewhere, R"({"platformPostId":"secret","title":"别处的文件"})");

  std::atomic<bool> stop{false};
  std::atomic<bool> planted{false};
  fs::path account_folder;
  std::thread client([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int port = 0;
    while (!stop && !port && std::chrono::steady_clock::now() < until) {
      port = testing::told_port(env, "platform-accounts-left-out");
      if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!port) return;
    auto post = [&](const std::string& path, const Json& body) { return post_to_daemon(env, port, path, body); };
    (void)post("/api/accounts/import-sessions",
               Json{{"platform", "xhs"}, {"platformUserId", "u-1"}, {"username", "小鹿"}});
    (void)post("/api/accounts/account-u-1/posts/batch",
               Json{{"posts", Json::array({Json{{"platformPostId", "p1"}, {"title", "第一篇"}},
                                           Json{{"platformPostId", "p2"}, {"title", "第二篇"}},
                                           Json{{"platformPostId", "p3"}, {"title", "第三篇"}}})}});
    // The account's folder, once its profile is written.
    while (!stop && account_folder.empty() && std::chrono::steady_clock::now() < until) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(workspace, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == "CreatorProfile.md") account_folder = it->path().parent_path();
      if (account_folder.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (account_folder.empty()) return;
    const fs::path post_file = account_folder / "posts" / "note-p2.json";
    fs::remove(post_file);
    fs::create_symlink(elsewhere, post_file);
    fs::remove(account_folder / "CreatorProfile.md");
    (void)::mkfifo((account_folder / "CreatorProfile.md").c_str(), 0644);
    testing::write_file(workspace / "left-out-planted.txt", "planted");
    planted = true;
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=platform-accounts-left-out", 120);
  stop = true;
  client.join();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the accounts view is not checked";
  ASSERT_TRUE(planted) << line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["planted"], true) << line;
  EXPECT_NE(result["listCounts"].dump().find("3 篇作品"), std::string::npos) << line;
  EXPECT_EQ(result["postsHeading"], "作品（3，其中 1 篇未读取）") << line;
  EXPECT_EQ(result["postRows"], 2) << line;
  ASSERT_TRUE(result["leftOut"].is_array()) << line;
  std::map<std::string, std::string> left;
  for (const Json& file : result["leftOut"]) left[file.value("file", "")] = file.value("text", "");
  ASSERT_EQ(left.size(), 2u) << line;
  const std::string link = (account_folder / "posts" / "note-p2.json").string();
  EXPECT_EQ(left["posts/note-p2.json"],
            "posts/note-p2.json：「" + link + "」是一个链接，应用不经过链接读写或删除文件：请移走这个链接后再试")
      << line;
  EXPECT_EQ(left["CreatorProfile.md"],
            "CreatorProfile.md：不是普通文件: " + (account_folder / "CreatorProfile.md").string())
      << line;
  EXPECT_EQ(result["profile"],
            "没有读取 CreatorProfile.md：不是普通文件: " + (account_folder / "CreatorProfile.md").string())
      << line;
}

}  // namespace
}  // namespace zarvo
