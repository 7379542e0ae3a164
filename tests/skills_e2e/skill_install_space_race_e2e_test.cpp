// Installs from a git repository on 127.0.0.1 answered while the spaces are
// switched every 0–50 ms (`zarvo --headless`, the calls running at once):
// every skill they bring stays off, user and workspace scope alike, in each
// space it is listed in and after a restart.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_session.h"
#include "support/loopback_repositories.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_git.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 24;
constexpr int kEarlierSkills = 150;

std::string skill_name(const std::string& scope, int round, char which) {
  return scope + "-" + std::to_string(round) + "-" + which;
}

bool answered(const testing::HeadlessSession& app, int id) {
  for (const Json& line : app.lines())
    if (line.contains("id") && line["id"] == id) return true;
  return false;
}

// The installed skills the active space lists that are not off, and those
// it lists at all.
struct Listed {
  std::vector<std::string> on;
  std::vector<std::string> present;
};

Listed listed_installs(testing::HeadlessSession& app, int& id, const std::vector<std::string>& names) {
  Json list = testing::reply_value(app.invoke(id++, "skills:list", Json{{"includeBody", false}}));
  Listed out;
  for (const Json& item : list) {
    const std::string name = item.value("name", "");
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    out.present.push_back(name);
    if (item.value("disabled", false) != true) out.on.push_back(name);
  }
  return out;
}

// Each installed skill is off wherever it is listed, and listed somewhere.
void expect_all_off(testing::HeadlessSession& app, int& id, const std::vector<std::string>& names,
                    const std::string& other_space, const char* when) {
  std::vector<std::string> seen;
  for (const std::string& space : {other_space, std::string("default")}) {
    ASSERT_EQ(testing::reply_value(app.invoke(id++, "spaces:switch", Json(space)))["activeSpaceId"], space);
    Listed listed = listed_installs(app, id, names);
    std::string on;
    for (const std::string& name : listed.on) on += " " + name;
    EXPECT_TRUE(listed.on.empty()) << when << ", space " << space << ": " << listed.on.size()
                                   << " installed skills on:" << on;
    seen.insert(seen.end(), listed.present.begin(), listed.present.end());
  }
  for (const std::string& name : names)
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << when << ": " << name << " is listed nowhere";
}

TEST(SkillInstallSpaceRace, InstallsAnsweredWhileSpacesSwitchLeaveTheirSkillsOff) {
  if (!testing::program_on_path("git")) GTEST_SKIP() << "git is not installed";
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.send_proxied_requests_nowhere();
  vars.set(testing::kLoopbackRepositoriesVariable, "1");

  // One repository holding two skills for each round of each scope.
  const std::vector<std::string> scopes = {"user", "workspace"};
  const fs::path work = env.root() / "work";
  std::vector<std::string> names;
  for (const std::string& scope : scopes)
    for (int round = 0; round < kRounds; ++round)
      for (char which : {'a', 'b'}) {
        const std::string name = skill_name(scope, round, which);
        testing::write_file(work / "skills" / name / "SKILL.md", "---\ndescription: raced\n---\nBody of " + name);
        names.push_back(name);
      }
  // Skills the user had before: each catalog load reads them all, so a
  // load lasts long enough to overlap an install's own.
  for (int i = 0; i < kEarlierSkills; ++i) {
    const fs::path folder = env.home() / ".agents" / "skills" / ("earlier-" + std::to_string(i));
    testing::write_file(folder / "SKILL.md", "---\ndescription: earlier\n---\nEarlier body " + std::to_string(i));
    for (int f = 0; f < 4; ++f)
      testing::write_file(folder / "references" / (std::to_string(f) + ".md"), std::string(2048, 'r'));
  }
  const fs::path served = env.root() / "served";
  testing::make_served_repository(work, served / "owner" / "repo.git");
  httplib::Server files;
  files.set_mount_point("/", served.string());
  std::thread files_thread;
  const std::string source =
      "http://127.0.0.1:" + std::to_string(testing::serve_on_loopback(files, files_thread)) + "/owner/repo.git";

  int id = 1;
  std::string two;
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    two = testing::reply_value(app.invoke(id++, "spaces:create", Json{{"name", "Two"}})).value("activeSpaceId", "");
    ASSERT_FALSE(two.empty());
    std::mt19937 random(152);
    std::uniform_int_distribution<int> pause_ms(0, 50);
    bool to_two = false;
    for (const std::string& scope : scopes)
      for (int round = 0; round < kRounds; ++round) {
        const int install = id++;
        const std::string a = skill_name(scope, round, 'a'), b = skill_name(scope, round, 'b');
        app.call(install, "skills:install-from-repo",
                 Json{{"source", source}, {"paths", {"skills/" + a, "skills/" + b}}, {"scope", scope}});
        // Switches go on, one after another, until the install answers.
        while (!answered(app, install)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
          to_two = !to_two;
          Json switched = app.invoke(id++, "spaces:switch", Json(to_two ? two : std::string("default")));
          ASSERT_TRUE(switched.value("ok", false)) << switched.dump();
        }
        Json reply = testing::reply_value(app.reply(install));
        ASSERT_EQ(reply.value("success", false), true) << reply.dump();
        ASSERT_EQ(reply["installed"].size(), 2u) << reply.dump();
      }
    expect_all_off(app, id, names, two, "while running");
    ASSERT_EQ(app.finish(), 0);
  }
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    expect_all_off(app, id, names, two, "after a restart");
    ASSERT_EQ(app.finish(), 0);
  }
  files.stop();
  files_thread.join();
}

}  // namespace
}  // namespace zarvo
