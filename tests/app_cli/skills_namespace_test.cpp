// The skills namespace over a recording chain: each verb's channel and
// payload, where names and sources are read from, and the texts answered
// before any channel (enabling included: only the user turns a skill on).
#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

class SkillsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    install_workflow_channel_chain(
        [this](AppState&, std::string_view channel, const Json& payload) -> std::optional<Result<Json>> {
          sent.push_back(std::string(channel) + " " + payload.dump());
          if (channel == "skills:market-install" && payload["slug"] == "s") return Result<Json>(Error{"市场不可用"});
          return Result<Json>(Json{{"answer", std::string(channel)}});
        });
  }
  void TearDown() override { install_workflow_channel_chain(nullptr); }
  Result<Json> run(const std::string& command, const Json& payload = nullptr,
                   std::optional<std::string> session = std::nullopt) {
    InteractiveToolContext ctx{*state, "agent", std::move(session), std::nullopt};
    return dispatch_app_cli_domain(ctx, command, payload);
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  std::vector<std::string> sent;
};

TEST_F(SkillsTool, EachVerbSendsItsChannelAndPayload) {
  struct Case {
    std::string command;
    Json payload;
    std::string sent;
  };
  const Case cases[] = {
      {"skills list --includeBody true", Json{{"includeBody", true}}, R"(skills:list {"includeBody":false})"},
      {"skills invoke writer", nullptr, R"(skills:invoke {"name":"writer","runtimeMode":"agent","sessionId":null})"},
      {"skills invoke other", Json{{"skillName", " writer "}}, R"(skills:invoke {"name":"writer","runtimeMode":"agent","sessionId":null})"},
      {"skills invoke other --name n", Json{{"name", "p"}}, R"(skills:invoke {"name":"n","runtimeMode":"agent","sessionId":null})"},
      {"skills disable --name a", nullptr, R"(skills:disable {"name":"a"})"},
      {"skills create b", nullptr, R"(skills:create {"name":"b"})"},
      {"skills uninstall c --scope user", nullptr, R"(skills:uninstall {"name":"c","scope":"user"})"},
      {"skills delete c", nullptr, R"(skills:uninstall {"name":"c","scope":null})"},
      {"skills save --location project", nullptr, R"(skills:save {"content":"","location":"project"})"},
      {"skills save", Json{{"location", " user "}, {"content", " # x "}}, R"(skills:save {"content":"# x","location":"user"})"},
      {"skills market-install s1", Json{{"slug", "s2"}}, R"(skills:market-install {"slug":"s1"})"},
      {"skills install-from-repo owner/repo", Json{{"source", "other/repo"}},
       R"(skills:install-from-repo {"path":null,"paths":null,"ref":null,"scope":null,"source":"owner/repo"})"},
      {"skills install-from-github --ref main", Json{{"url", " u/r "}, {"repo", "x/y"}, {"paths", {"a", "b"}}},
       R"(skills:install-from-repo {"path":null,"paths":["a","b"],"ref":"main","scope":null,"source":"u/r"})"},
      {"skills install-from-repo --repo r/s --path p", Json{{"refName", "v1"}, {"scope", "user"}},
       R"(skills:install-from-repo {"path":"p","paths":null,"ref":"v1","scope":"user","source":"r/s"})"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
    EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.command;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(r.value(), (Json{{"answer", sent[0].substr(0, sent[0].find(' '))}})) << c.command;
  }
  sent.clear();
  ASSERT_TRUE(run("skills invoke w", nullptr, "s-7").ok());
  EXPECT_EQ(sent, std::vector<std::string>{R"(skills:invoke {"name":"w","runtimeMode":"agent","sessionId":"s-7"})"});
}

TEST_F(SkillsTool, TextsAnsweredBeforeAnyChannel) {
  struct Case {
    std::string command;
    Json payload;
    std::string error;
  };
  const Case cases[] = {
      {"skills invoke", Json{{"name", "  "}}, "skills invoke requires --name"},
      {"skills disable", nullptr, "skills disable requires --name"},
      {"skills create", nullptr, "skills create requires --name"},
      {"skills uninstall", nullptr, "skills uninstall requires --name"},
      {"skills delete", nullptr, "skills uninstall requires --name"},
      {"skills save --content x", nullptr, "skills save requires --location"},
      {"skills market-install", Json{{"slug", "s"}}, "skills market-install requires --slug"},
      {"skills install-from-repo", Json{{"source", " "}}, "skills install-from-repo requires --source"},
      {"skills enable --name x", nullptr, kUserOnlyApprovalText},
      {"skills enable", nullptr, kUserOnlyApprovalText},
      {"skills Install", nullptr, "unsupported skills action: Install"},
      {"skills list --", nullptr, "invalid empty option"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_FALSE(r.ok()) << c.command;
    EXPECT_EQ(r.error(), c.error) << c.command;
    EXPECT_TRUE(sent.empty()) << c.command;
  }
  auto help = run("skills");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("skills"));
  auto market = run("skills market-install --slug s");
  ASSERT_FALSE(market.ok());
  EXPECT_EQ(market.error(), "市场不可用");
}

}  // namespace
}  // namespace zarvo
