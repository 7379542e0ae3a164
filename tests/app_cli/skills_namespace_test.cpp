// The skills namespace over a recording chain: each verb's channel and
// payload, where names and sources are read from, and the texts answered
// before any channel (enabling included: only the user turns a skill on).
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"

namespace zarvo {
namespace {

class SkillsTool : public testing::RecordingNamespace {
 protected:
  SkillsTool() { runtime_mode = "agent"; }
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "skills:market-install" && payload["slug"] == "s") return Error{"市场不可用"};
    return RecordingNamespace::answer(channel, payload);
  }
};

TEST_F(SkillsTool, EachVerbSendsItsChannelAndPayload) {
  const testing::SendCase cases[] = {
      {"skills list --includeBody true", Json{{"includeBody", true}}, R"(skills:list {"includeBody":false})"},
      {"skills invoke writer", nullptr, R"(skills:invoke {"name":"writer","runtimeMode":"agent","sessionId":null})"},
      {"skills invoke other", Json{{"skillName", " writer "}},
       R"(skills:invoke {"name":"writer","runtimeMode":"agent","sessionId":null})"},
      {"skills invoke other --name n", Json{{"name", "p"}},
       R"(skills:invoke {"name":"n","runtimeMode":"agent","sessionId":null})"},
      {"skills disable --name a", nullptr, R"(skills:disable {"name":"a"})"},
      {"skills create b", nullptr, R"(skills:create {"name":"b"})"},
      {"skills uninstall c --scope user", nullptr, R"(skills:uninstall {"name":"c","scope":"user"})"},
      {"skills delete c", nullptr, R"(skills:uninstall {"name":"c","scope":null})"},
      {"skills save --location project", nullptr, R"(skills:save {"content":"","location":"project"})"},
      {"skills save", Json{{"location", " user "}, {"content", " # x "}},
       R"(skills:save {"content":"# x","location":"user"})"},
      {"skills market-install s1", Json{{"slug", "s2"}}, R"(skills:market-install {"slug":"s1"})"},
      {"skills install-from-repo owner/repo", Json{{"source", "other/repo"}},
       R"(skills:install-from-repo {"path":null,"paths":null,"ref":null,"scope":null,"source":"owner/repo"})"},
      {"skills install-from-github --ref main", Json{{"url", " u/r "}, {"repo", "x/y"}, {"paths", {"a", "b"}}},
       R"(skills:install-from-repo {"path":null,"paths":["a","b"],"ref":"main","scope":null,"source":"u/r"})"},
      {"skills install-from-repo --repo r/s --path p", Json{{"refName", "v1"}, {"scope", "user"}},
       R"(skills:install-from-repo {"path":"p","paths":null,"ref":"v1","scope":"user","source":"r/s"})"},
  };
  expect_sends(cases);
  sent.clear();
  ASSERT_TRUE(run("skills invoke w", nullptr, "s-7").ok());
  EXPECT_EQ(sent, std::vector<std::string>{R"(skills:invoke {"name":"w","runtimeMode":"agent","sessionId":"s-7"})"});
}

TEST_F(SkillsTool, TextsAnsweredBeforeAnyChannel) {
  const testing::RefusalCase cases[] = {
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
  expect_refused(cases);
  auto help = run("skills");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("skills"));
  auto market = run("skills market-install --slug s");
  ASSERT_FALSE(market.ok());
  EXPECT_EQ(market.error(), "市场不可用");
}

}  // namespace
}  // namespace zarvo
