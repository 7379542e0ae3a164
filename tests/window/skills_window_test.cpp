// The Skills view in the real window under Xvfb: a skill planted in the
// workspace listed new and off and switched on there, a folder of two skills
// installed (both listed off), one switched on, a folder holding a link
// refused, a skill installed from a marketplace on 127.0.0.1 (a bare git
// repository served over dumb HTTP) and marked installed, a skill's text
// shown, and a skill removed after the confirmation; without a working
// bubblewrap, what the view says of installing from a repository; and a
// skill on the person's own git server installed from the form.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <thread>

#include "app_state/app_store.h"
#include "skills/skill_repository_address.h"
#include "support/loopback_repositories.h"
#include "support/loopback_server.h"
#include "support/served_repository.h"
#include "support/temp_env.h"
#include "support/test_git.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(SkillsWindow, InstallsSwitchesRefusesUsesTheMarketplaceAndRemoves) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!testing::program_on_path("git")) GTEST_SKIP() << "git is not installed";
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  vars.set(testing::kLoopbackRepositoriesVariable, "1");

  // The marketplace: a registry and a bare repository holding "gamma".
  const fs::path work = env.root() / "market-work";
  testing::write_file(work / "gamma" / "SKILL.md", "---\ndescription: from the market\n---\nGamma body");
  const fs::path served = env.root() / "served";
  testing::make_served_repository(work, served / "gamma.git");
  httplib::Server server;
  server.set_mount_point("/", served.string());
  std::thread thread;
  const int port = testing::serve_on_loopback(server, thread);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  testing::write_file(served / "registry.json",
                      R"([{"id":"gamma","name":"gamma","author":"a","description":"d","repo":")" + base +
                          R"(gamma.git"}])");

  // The folders the view installs from.
  const fs::path pack = env.root() / "pack";
  testing::write_file(pack / "alpha" / "SKILL.md", "---\ndescription: first\n---\nAlpha body");
  testing::write_file(pack / "beta" / "SKILL.md", "---\ndescription: second\n---\nBeta body");
  const fs::path linked = env.root() / "linked";
  testing::write_file(linked / "delta" / "SKILL.md", "Delta body");
  fs::create_symlink("/etc/hostname", linked / "delta" / "host");
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  // What the agent's command could leave in the workspace's skill folder.
  testing::write_file(workspace / "skills" / "planted" / "SKILL.md",
                      "---\nname: planted\ndescription: planted by a command\nautoActivate: true\n---\nPlanted body");
  testing::write_file(workspace / "skill-test.json", Json{{"pack", pack.string()}, {"linked", linked.string()}}.dump());

  AppStore store = testing::initial_local_store();
  store.settings["skill_marketplace_registry_url"] = base + "registry.json";
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=skills");
  server.stop();
  thread.join();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Skills view is not checked";
  EXPECT_EQ(result["pathsRead"], true) << line;
  EXPECT_EQ(result["plantedNew"], true) << line;
  EXPECT_EQ(result["plantedOff"], true) << line;
  EXPECT_EQ(result["plantedOn"], true) << line;
  EXPECT_EQ(result["plantedNewAfter"], false) << line;
  EXPECT_EQ(result["installedOff"], Json::array({true, true})) << line;
  EXPECT_EQ(result["switchedOn"], true) << line;
  EXPECT_EQ(result["switchLabel"], "已启用") << line;
  ASSERT_TRUE(result["refusal"].is_string()) << line;
  EXPECT_NE(result["refusal"].get<std::string>().find("skill package contains symlink"), std::string::npos) << line;
  EXPECT_EQ(result["marketShown"], true) << line;
  EXPECT_EQ(result["marketInstalled"], true) << line;
  EXPECT_EQ(result["marketSkillOff"], true) << line;
  EXPECT_EQ(result["detailsText"], "---\ndescription: second\n---\nBeta body") << line;
  EXPECT_EQ(result["removed"], true) << line;
  EXPECT_FALSE(fs::exists(env.home() / ".agents" / "skills" / "beta"));
  EXPECT_TRUE(fs::exists(env.home() / ".agents" / "skills" / "alpha" / "SKILL.md"));
}

// On a machine without a working bubblewrap (the sandbox program the
// person set is a bwrap that cannot make its namespaces) git cannot run: the
// install form says that installing from a repository needs bubblewrap and
// names the package, a repository's install says so in the same words with
// what the back end said only behind 详情, and a folder installs as ever;
// its line is not shown after a space round trip.
TEST(SkillsWindow, WithoutBubblewrapARepositoryInstallSaysWhatIsMissing) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path tools = env.root() / "no-sandbox-bin";
  testing::write_file(tools / "bwrap",
                      "#!/bin/sh\necho 'bwrap: Creating new namespace failed: Operation not permitted' >&2\nexit 1\n");
  fs::permissions(tools / "bwrap", fs::perms::owner_all);
  testing::ScopedVariables vars;
  vars.set("ZARVO_BWRAP", (tools / "bwrap").string());
  // The repository passes the address rules (the tests' loopback) and is
  // never reached: git does not start.
  vars.set(testing::kLoopbackRepositoriesVariable, "1");
  const fs::path pack = env.root() / "pack";
  testing::write_file(pack / "local-one" / "SKILL.md", "---\ndescription: from a folder\n---\nLocal body");
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  testing::write_file(workspace / "skill-test.json",
                      Json{{"repository", "http://127.0.0.1:9/owner/repo.git"}, {"pack", pack.string()}}.dump());

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=skills-no-bubblewrap");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Skills view is not checked";
  EXPECT_EQ(result["pathsRead"], true) << line;
  const std::string missing =
      "没有可用的 bubblewrap，无法从仓库安装技能，从本机文件夹安装不受影响。请安装 bubblewrap 软件包（例如 sudo apt "
      "install bubblewrap）。";
  EXPECT_EQ(result["standing"], Json::array({missing})) << line;
  EXPECT_EQ(result["failure"], missing) << line;
  EXPECT_EQ(result["detailClosed"], true) << line;
  EXPECT_EQ(result["detailHolds"], true) << line;
  EXPECT_EQ(result["shownErrors"], Json::array()) << line;
  EXPECT_EQ(result["gitShown"], false) << line;
  EXPECT_EQ(result["localInstalled"], true) << line;
  EXPECT_EQ(result["localNotice"], "已安装（默认关闭，启用后才会生效）：local-one") << line;
  EXPECT_EQ(result["failureAfter"], false) << line;
  // After a space round trip the install's line is gone; the user skill stays listed.
  EXPECT_EQ(result["backInDefault"], true) << line;
  EXPECT_TRUE(result["noticeAfterSpaces"].is_null()) << line;
  EXPECT_EQ(result["rowAfterSpaces"], true) << line;
  EXPECT_TRUE(fs::is_regular_file(env.home() / ".agents" / "skills" / "local-one" / "SKILL.md"));
}

// The person's own git server on 127.0.0.1, the tests' loopback switch off
// as in the shipped program: the form installs its skill over http, switched
// off; git's ssh form is refused in Chinese in the form, saying why and
// what to do; an https address to that plain-http server is let through and
// the form says in words that no repository came, git's text behind 详情.
// Nothing of it stands outside the form.
TEST(SkillsWindow, ASkillOnThePersonsOwnServerInstallsFromTheForm) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!testing::program_on_path("git")) GTEST_SKIP() << "git is not installed";
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  const fs::path work = env.root() / "team-work";
  testing::write_file(work / "team-notes" / "SKILL.md", "---\ndescription: the team's notes\n---\nNotes body");
  testing::ServedRepository server(work, env.root() / "served", "skills.git");
  const std::string at = server.at();
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  const std::string ssh = "git@127.0.0.1:skills.git";
  testing::write_file(workspace / "skill-test.json",
                      Json{{"http", "http://" + at}, {"https", "https://" + at}, {"ssh", ssh}}.dump());

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=skills-own-server");
  server.stop();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Skills view is not checked";
  // What each step showed, all of it in the form.
  const Json shown = {
      {"pathsRead", true},
      {"refusal", repository_refusal_text(RepositoryRefusal::Scheme, RepositoryReach::OwnNetwork, ssh)},
      {"refusalOutside", Json::array()},
      {"fetchFailure",
       "没能从这个地址取得仓库：服务器没有应答、地址里没有 git 仓库，或服务器要求登录或把请求转到了别处。请检查地址和"
       "服务器后再试"},
      {"fetchDetailClosed", true},
      {"fetchDetailHolds", true},
      {"fetchLineGone", true},
      {"fetchOutside", Json::array()},
      {"installed", true},
      {"installedOff", true},
      {"installLine", "已安装（默认关闭，启用后才会生效）：team-notes"},
      {"failureAfter", false},
      {"installOutside", Json::array()},
  };
  for (const auto& [key, value] : shown.items()) EXPECT_EQ(result[key], value) << key << ": " << line;
  EXPECT_EQ(testing::read_file(env.home() / ".agents" / "skills" / "team-notes" / "SKILL.md"),
            "---\ndescription: the team's notes\n---\nNotes body");
}

}  // namespace
}  // namespace zarvo
