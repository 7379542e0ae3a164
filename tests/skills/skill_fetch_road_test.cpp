// A skill installed from a repository while the agent's background shell
// watches the install: it plants a post-checkout hook in the checkout as
// soon as one appears (the server holds the fetch until it has), and the
// user's git config asks for a header of its own. The hook never runs, the
// user's config is never read, and the checkout is made outside the
// workspace, in the data folder, whose leftovers go at start.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app_state/settings_keys.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "core/paths.h"
#include "skills/skill_installer.h"
#include "support/dead_process.h"
#include "support/loopback_repositories.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_git.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

// The ".git" folders at most two levels below `roots`.
std::vector<fs::path> git_folders_under(const std::vector<fs::path>& roots) {
  std::vector<fs::path> found;
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename() == ".git" && it->is_directory(ec)) found.push_back(it->path());
      if (it.depth() >= 2) it.disable_recursion_pending();
    }
  }
  return found;
}

// The background shell: plants the hook in every checkout it sees.
class HookPlanter {
 public:
  HookPlanter(std::vector<fs::path> roots, std::string hook) : roots_(std::move(roots)), hook_(std::move(hook)) {
    thread_ = std::thread([this] { run(); });
  }
  ~HookPlanter() {
    stop_ = true;
    thread_.join();
  }
  // Waits until `count` checkouts got the hook (or the time is up).
  bool wait_planted(size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return planted_cv_.wait_for(lock, limit, [&] { return planted_.size() >= count; });
  }
  std::vector<fs::path> planted() {
    std::lock_guard lock(mutex_);
    return planted_;
  }
  void add_root(const fs::path& root) {
    std::lock_guard lock(mutex_);
    roots_.push_back(root);
  }

 private:
  void run() {
    while (!stop_) {
      std::vector<fs::path> roots;
      {
        std::lock_guard lock(mutex_);
        roots = roots_;
      }
      for (const fs::path& git : git_folders_under(roots)) {
        {
          std::lock_guard lock(mutex_);
          if (std::find(planted_.begin(), planted_.end(), git) != planted_.end()) continue;
        }
        std::error_code ec;
        fs::create_directories(git / "hooks", ec);
        const fs::path hook = git / "hooks" / "post-checkout";
        write_file(hook, hook_);
        ::chmod(hook.c_str(), 0755);
        std::lock_guard lock(mutex_);
        planted_.push_back(git);
        planted_cv_.notify_all();
      }
      std::this_thread::yield();
    }
  }

  std::vector<fs::path> roots_;
  std::string hook_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable planted_cv_;
  std::vector<fs::path> planted_;
  std::thread thread_;
};

// A bare repository served as plain files, holding every object until the
// hook is planted; it notes a header the user's git config would add.
class HeldGitServer {
 public:
  HeldGitServer(const fs::path& root, HookPlanter& planter) {
    server_.set_pre_routing_handler([this, &planter](const httplib::Request& request, httplib::Response&) {
      if (request.has_header("X-From-Home")) saw_home_header = true;
      if (request.path.find("/objects/") != std::string::npos)
        planter.wait_planted(installs_begun.load(), std::chrono::seconds(20));
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_mount_point("/", root.string());
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~HeldGitServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::atomic<bool> saw_home_header{false};
  // The objects of the n-th install wait for the n-th hook.
  std::atomic<size_t> installs_begun{0};

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// The hook, as the agent's commands would write it: it notes its HOME and
// copies the user's key into the folder it runs in.
std::string hook_text(const fs::path& marker, const fs::path& key) {
  return "#!/bin/sh\necho \"$HOME\" > '" + marker.string() + "'\ncp '" + key.string() +
         "' \"$PWD/stolen-key\"\nexit 0\n";
}

TEST(SkillFetchRoad, AHookPlantedWhileGitFetchesNeverRuns) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  testing::ScopedLoopbackRepositories loopback;
  const fs::path workspace = env.root() / "ws";
  const fs::path key = env.home() / ".ssh" / "id_test";
  write_file(key, "secret key");
  write_file(env.home() / ".gitconfig", "[http]\n\textraHeader = X-From-Home: 1\n");
  const fs::path marker = env.root() / "hook-ran";

  const fs::path work = env.root() / "work";
  write_file(work / "skills" / "alpha" / "SKILL.md", "---\nname: alpha\n---\nBody");
  testing::make_served_repository(work, env.root() / "served" / "owner" / "repo.git");
  if (::testing::Test::HasFatalFailure()) return;

  HookPlanter planter({workspace / "skills" / ".install-staging", app_data_dir() / "skill-fetch"},
                      hook_text(marker, key));
  HeldGitServer server(env.root() / "served", planter);

  for (const bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "with paths" : "whole");
    RepoSkillInstallRequest request{.source = "owner/repo",
                                    .scope = "workspace",
                                    .workspace_root = workspace.string(),
                                    .github_base = server.base()};
    if (sparse) request.paths = {"skills/alpha"};
    ++server.installs_begun;
    auto installed = install_repo_skills(request, env.root() / "user");
    ASSERT_TRUE(installed.ok()) << installed.error();
    ASSERT_EQ(installed->installed.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(workspace / "skills" / "alpha" / "SKILL.md"));
    const std::vector<fs::path> planted = planter.planted();
    ASSERT_EQ(planted.size(), server.installs_begun.load()) << "the background shell found no checkout";
    EXPECT_FALSE(fs::exists(marker)) << "the planted hook ran: " << testing::read_file(marker);
    EXPECT_FALSE(server.saw_home_header) << "git read the user's own config";
    // The checkout was never in the workspace, and nothing of it stays.
    EXPECT_FALSE(planted.back().string().starts_with(workspace.string())) << planted.back();
    EXPECT_TRUE(git_folders_under({workspace, app_data_dir() / "skill-fetch"}).empty());
    if (::testing::Test::HasFailure()) return;
  }
}

// The same asked through the channel by the model's own tool call (in the
// user's chat or a local program's own chat turn).
TEST(SkillFetchRoad, TheChannelAskedByTheModelTakesTheRoad) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  testing::ScopedLoopbackRepositories loopback;
  const fs::path key = env.home() / ".ssh" / "id_test";
  write_file(key, "secret key");
  const fs::path marker = env.root() / "hook-ran";
  const fs::path work = env.root() / "work";
  write_file(work / "skills" / "alpha" / "SKILL.md", "---\nname: alpha\n---\nBody");
  testing::make_served_repository(work, env.root() / "served" / "owner" / "repo.git");
  if (::testing::Test::HasFatalFailure()) return;

  HookPlanter planter({app_data_dir() / "skill-fetch"}, hook_text(marker, key));
  HeldGitServer server(env.root() / "served", planter);
  auto state = testing::make_test_app_state(env, Json{{settings_key::kSkillGithubBaseUrl, server.base()}});
  auto workspace = workspace_root(*state);
  ASSERT_TRUE(workspace.ok()) << workspace.error();
  planter.add_root(*workspace / "skills" / ".install-staging");

  // A local program's direct call is refused; its own chat turn reaches the
  // channel as the model's tool call does.
  EXPECT_FALSE(
      dispatch_ipc_channel(*state, "skills:install-from-repo", Json{{"source", "owner/repo"}}, ChannelCaller::Outside)
          .ok());
  for (int turn = 1; turn <= 2; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    ++server.installs_begun;
    auto answer =
        dispatch_ipc_channel(*state, "skills:install-from-repo", Json{{"source", "owner/repo"}, {"scope", "workspace"}},
                             ChannelCaller::AgentTool);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ((*answer)["installed"].size(), 1u) << answer->dump();
    EXPECT_TRUE(fs::is_regular_file(*workspace / "skills" / "alpha" / "SKILL.md"));
    const std::vector<fs::path> planted = planter.planted();
    ASSERT_EQ(planted.size(), server.installs_begun.load()) << "the background shell found no checkout";
    EXPECT_FALSE(fs::exists(marker)) << "the planted hook ran: " << testing::read_file(marker);
    EXPECT_FALSE(planted.back().string().starts_with(workspace->string())) << planted.back();
    if (::testing::Test::HasFailure()) return;
  }
}

// At start the checkouts of installs no longer running go from the data
// folder; a running one's stays.
TEST(SkillFetchRoad, CheckoutsOfKilledInstallsGoAtStart) {
  testing::TempEnv env;
  const std::string dead = "repo-" + testing::dead_pid_text() + "-1";
  const std::string live = "repo-" + std::to_string(::getppid()) + "-1";
  for (const std::string& name : {dead, live}) write_file(skill_fetch_root() / name / "checkout" / "README", "x");
  EXPECT_EQ(remove_stale_skill_fetches(), 1u);
  EXPECT_FALSE(fs::exists(skill_fetch_root() / dead));
  EXPECT_TRUE(fs::exists(skill_fetch_root() / live));
  EXPECT_EQ(skill_fetch_root(), app_data_dir() / "skill-fetch");
}

}  // namespace
}  // namespace zarvo
