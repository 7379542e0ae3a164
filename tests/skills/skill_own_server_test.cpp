// A skill on the person's own git server: a bare repository served on
// 127.0.0.1 (the tests' loopback switch off, as in the shipped program)
// installs when the window names it, and is refused in the person's words
// to the model's tool call and to a local program, which never reach the
// server. A redirect to another host is not followed, and the refusal
// names where the server points.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app_state/workspace.h"
#include "commands/caller_rules.h"
#include "commands/dispatch.h"
#include "skills/skill_repository_address.h"
#include "support/loopback_server.h"
#include "support/served_repository.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/window_harness.h"
#include "tools/web_access/repository_host_judge.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class SkillOwnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::program_on_path("git")) GTEST_SKIP() << "git is not installed";
    vars_.set("NO_PROXY", "127.0.0.1,localhost");
    vars_.set("no_proxy", "127.0.0.1,localhost");
    install_repository_host_judge(repository_host_addresses);
    ASSERT_FALSE(loopback_repositories_allowed());
    testing::write_file(work() / "team-notes" / "SKILL.md", "---\ndescription: the team's notes\n---\nNotes body");
    state_ = testing::make_test_app_state(env_, Json::object());
  }

  fs::path work() const { return env_.root() / "work"; }

  testing::TempEnv env_;
  testing::ScopedVariables vars_;
  std::unique_ptr<AppState> state_;
};

TEST_F(SkillOwnServer, TheWindowInstallsItTheModelAndLocalProgramsAreRefused) {
  testing::ServedRepository server(work(), env_.root() / "served", "skills.git");
  const std::string address = server.address();
  const std::string secure = "https://" + server.at();

  // The model's tool call, for plain http and for https to the same server.
  const struct {
    std::string source;
    RepositoryRefusal why;
  } refused[] = {{address, RepositoryRefusal::Scheme}, {secure, RepositoryRefusal::LocalForAgents}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.source);
    auto model =
        dispatch_ipc_channel(*state_, "skills:install-from-repo", Json{{"source", c.source}}, ChannelCaller::AgentTool);
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error(), repository_refusal_text(c.why, RepositoryReach::Public, c.source));
    EXPECT_EQ(model.error().find("only https"), std::string::npos);
  }
  // A local program holding the daemon's token: the channel is the
  // person's, and its chat turn's tool call is the model's, refused above.
  auto program =
      dispatch_ipc_channel(*state_, "skills:install-from-repo", Json{{"source", address}}, ChannelCaller::Outside);
  ASSERT_FALSE(program.ok());
  EXPECT_EQ(program.error(), kUserOnlyText);
  EXPECT_EQ(server.requests(), 0);
  EXPECT_FALSE(fs::exists(env_.home() / ".agents" / "skills" / "team-notes"));

  // The person's own address, typed in the window.
  auto window = dispatch_ipc_channel(*state_, "skills:install-from-repo", Json{{"source", address}});
  ASSERT_TRUE(window.ok()) << window.error();
  ASSERT_EQ((*window)["installed"].size(), 1u) << window->dump();
  EXPECT_EQ((*window)["installed"][0]["name"], "team-notes");
  EXPECT_GT(server.requests(), 0);
  EXPECT_EQ(testing::read_file(env_.home() / ".agents" / "skills" / "team-notes" / "SKILL.md"),
            "---\ndescription: the team's notes\n---\nNotes body");
  // Stored off until the person switches it on.
  auto list = dispatch_ipc_channel(*state_, "skills:list", Json::object());
  ASSERT_TRUE(list.ok()) << list.error();
  bool listed_off = false;
  for (const Json& item : *list)
    if (item.value("name", "") == "team-notes") listed_off = item.value("disabled", false);
  EXPECT_TRUE(listed_off) << list->dump();
}

TEST_F(SkillOwnServer, ARedirectToAnotherHostIsNotFollowed) {
  // The server the address names sends every request on to another host
  // ("localhost", never judged), which holds the repository.
  testing::ServedRepository elsewhere(work(), env_.root() / "served", "skills.git");
  httplib::Server first;
  std::atomic<int> redirected{0};
  const std::string target = "http://localhost:" + std::to_string(elsewhere.port());
  first.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    ++redirected;
    response.set_redirect(target + request.path, 302);
    return httplib::Server::HandlerResponse::Handled;
  });
  std::thread thread;
  const int port = testing::serve_on_loopback(first, thread);
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/skills.git";

  auto window = dispatch_ipc_channel(*state_, "skills:install-from-repo", Json{{"source", address}});
  first.stop();
  thread.join();
  ASSERT_FALSE(window.ok()) << window->dump();
  EXPECT_GT(redirected.load(), 0);
  EXPECT_EQ(elsewhere.requests(), 0);
  EXPECT_FALSE(fs::exists(env_.home() / ".agents" / "skills" / "team-notes"));
  // The refusal names where the server points, so the person can type it.
  EXPECT_EQ(window.error(), repository_refusal_text(RepositoryRefusal::Moved, RepositoryReach::OwnNetwork, address,
                                                    target + "/skills.git"));
  EXPECT_NE(window.error().find("仓库可能已经搬走了"), std::string::npos) << window.error();
  EXPECT_EQ(window.error().find("returned error"), std::string::npos) << window.error();
}

// A redirect written as a path alone is put on the server's address, and one
// that names no target still says that the repository may have moved.
TEST_F(SkillOwnServer, AMovedRepositorySaysWhereItsServerPoints) {
  struct Case {
    std::string location;  // "" sends no Location header
    std::string shown;     // the address the refusal names, after the server's
  };
  const std::vector<Case> cases = {{"/moved/skills.git/info/refs?service=git-upload-pack", "/moved/skills.git"},
                                   {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    httplib::Server server;
    std::atomic<int> asked{0};
    server.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& response) {
      ++asked;
      response.status = 302;
      if (!c.location.empty()) response.set_header("Location", c.location);
      return httplib::Server::HandlerResponse::Handled;
    });
    std::thread thread;
    const int port = testing::serve_on_loopback(server, thread);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    const std::string address = origin + "/skills.git";
    auto window = dispatch_ipc_channel(*state_, "skills:install-from-repo", Json{{"source", address}});
    server.stop();
    thread.join();
    ASSERT_FALSE(window.ok()) << window->dump();
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(window.error(), repository_refusal_text(RepositoryRefusal::Moved, RepositoryReach::OwnNetwork, address,
                                                      c.shown.empty() ? "" : origin + c.shown));
    EXPECT_NE(window.error().find("仓库可能已经搬走了"), std::string::npos) << window.error();
  }
}

}  // namespace
}  // namespace zarvo
