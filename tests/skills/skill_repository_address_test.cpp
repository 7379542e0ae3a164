// A skill repository's address is judged before git runs, by whose address
// it is: the model's and a program's public https only; the person's own
// from the window may be a loopback or local-network server, over https or
// http there. No user or password in it, every refusal in the person's
// words with what to do; a name is pinned to the addresses judged, and no
// redirect is followed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skills/skill_installer.h"
#include "skills/skill_repository_address.h"
#include "support/loopback_repositories.h"
#include "support/temp_env.h"
#include "tools/web_access/repository_host_judge.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string error_of(const Result<RepoSkillInstallResult>& result) {
  return result.ok() ? std::string("ok") : result.error();
}

TEST(SkillRepositoryAddress, EachReachRefusesInWordsWithWhatToDo) {
  testing::TempEnv env;
  install_repository_host_judge(repository_host_addresses);
  using enum RepositoryRefusal;
  constexpr RepositoryReach kPublic = RepositoryReach::Public;
  constexpr RepositoryReach kOwn = RepositoryReach::OwnNetwork;
  struct Case {
    std::string source;
    RepositoryReach reach;
    RepositoryRefusal why;
    std::string detail = "";
  };
  // None of these reaches a server: each is refused before git starts.
  const Case cases[] = {
      // The model's and a program's: public https only.
      {"http://127.0.0.1:9/owner/repo.git", kPublic, Scheme},
      {"http://127.0.0.1:1@anyhost.example/owner/repo.git", kPublic, Scheme},
      {"https://127.0.0.1:1@github.com/owner/repo.git", kPublic, UserInfo},
      {"https://token@github.com/owner/repo.git", kPublic, UserInfo},
      {"https://127.0.0.1/owner/repo.git", kPublic, LocalForAgents},
      {"https://10.1.2.3/owner/repo.git", kPublic, LocalForAgents},
      {"https://192.168.0.7:8443/owner/repo.git", kPublic, LocalForAgents},
      {"https://[::1]/owner/repo.git", kPublic, LocalForAgents},
      {"https://169.254.169.254/owner/repo.git", kPublic, LocalForAgents},
      {"https://localhost/owner/repo.git", kPublic, LocalForAgents},
      {"file:///tmp/x.git", kPublic, Scheme},
      {"git@github.com:a/b", kPublic, Scheme},
      // The person's own: their servers pass; what no server answers on,
      // plain http over the public network and a written password do not.
      {"http://8.8.8.8/owner/repo.git", kOwn, PlainHttpPublic},
      {"https://0.0.0.0/owner/repo.git", kOwn, Unusable, "0.0.0.0"},
      {"http://224.0.0.1/owner/repo.git", kOwn, Unusable, "224.0.0.1"},
      {"https://[ff02::1]/owner/repo.git", kOwn, Unusable, "ff02::1"},
      {"http://user:secret@10.0.0.1/owner/repo.git", kOwn, UserInfo},
      {"ssh://git@10.0.0.1/owner/repo.git", kOwn, Scheme},
      {"ext::sh -c x.git", kOwn, Scheme},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string refusal = repository_refusal_text(c.why, c.reach, c.source, c.detail);
    const std::string got = error_of(install_repo_skills({.source = c.source, .reach = c.reach}, env.root() / "user"));
    EXPECT_EQ(got, refusal);
    EXPECT_EQ(got.find("only https"), std::string::npos);
  }
  // The words of the two a person meets most: why, and what to do.
  EXPECT_EQ(repository_refusal_text(LocalForAgents, kPublic, "https://127.0.0.1:8443/skills.git"),
            "技能仓库地址「https://127.0.0.1:8443/skills.git」指向本机或局域网，助手和本机程序只能从公网的 https "
            "地址安装技能：请改用公网上的 https 地址；本机或局域网服务器上的技能，请由你在应用窗口的「技能」里安装");
  EXPECT_EQ(repository_refusal_text(Scheme, kOwn, "ssh://host/x"),
            "技能仓库地址「ssh://host/x」用的协议不受支持：请改用 https 地址（本机或局域网的服务器也可以用 "
            "http），或把仓库克隆到本机文件夹后从文件夹安装");
  // The settings' GitHub address on the loopback is refused the same way.
  EXPECT_EQ(error_of(install_repo_skills({.source = "owner/repo", .github_base = "http://127.0.0.1:9/"},
                                         env.root() / "user")),
            repository_refusal_text(Scheme, kPublic, "http://127.0.0.1:9/owner/repo.git"));
  EXPECT_FALSE(fs::exists(env.app_data() / "skill-fetch"));
}

TEST(SkillRepositoryAddress, ThePersonsOwnServerIsJudgedOnceAndPinned) {
  install_repository_host_judge(repository_host_addresses);
  // A literal address is what git connects to; a name is pinned to what
  // the resolver said now.
  auto literal = judge_repository_address("http://127.0.0.1:9/skills.git", RepositoryReach::OwnNetwork);
  ASSERT_TRUE(literal.ok()) << literal.error();
  EXPECT_EQ(repository_pin_options(*literal), (std::vector<std::string>{"-c", "http.followRedirects=false"}));
  auto office = judge_repository_address("https://10.20.30.40:8443/team/skills.git", RepositoryReach::OwnNetwork);
  ASSERT_TRUE(office.ok()) << office.error();
  EXPECT_EQ(office->port, 8443);
  auto named = judge_repository_address("http://localhost:9/skills.git", RepositoryReach::OwnNetwork);
  ASSERT_TRUE(named.ok()) << named.error();
  ASSERT_FALSE(named->pinned.empty());
  for (const std::string& address : named->pinned) EXPECT_TRUE(address == "127.0.0.1" || address == "[::1]") << address;
  const std::vector<std::string> options = repository_pin_options(*named);
  ASSERT_EQ(options.size(), 4u);
  EXPECT_TRUE(options[3].starts_with("http.curloptResolve=localhost:9:")) << options[3];
  // The same addresses stay refused to the model.
  EXPECT_FALSE(judge_repository_address("http://127.0.0.1:9/skills.git").ok());
  EXPECT_FALSE(judge_repository_address("https://10.20.30.40:8443/team/skills.git").ok());
}

TEST(SkillRepositoryAddress, LoopbackPassesEveryCallerOnlyUnderTheTestsSwitch) {
  EXPECT_FALSE(loopback_repositories_allowed());
  EXPECT_FALSE(judge_repository_address("http://127.0.0.1:9/owner/repo.git").ok());
  {
    testing::ScopedLoopbackRepositories loopback;
    auto judged = judge_repository_address("http://127.0.0.1:9/owner/repo.git");
    ASSERT_TRUE(judged.ok()) << judged.error();
    EXPECT_EQ(repository_pin_options(*judged), (std::vector<std::string>{"-c", "http.followRedirects=false"}));
    // Still no user name, and nothing private but the loopback.
    EXPECT_FALSE(judge_repository_address("http://user@127.0.0.1:9/owner/repo.git").ok());
    EXPECT_FALSE(judge_repository_address("https://10.0.0.1/owner/repo.git").ok());
  }
  EXPECT_FALSE(loopback_repositories_allowed());
}

TEST(SkillRepositoryAddress, ANameIsPinnedToTheAddressesJudged) {
  // A judge standing for the resolver: the name's two public addresses.
  install_repository_host_judge([](const std::string& url, RepositoryReach, bool) -> Result<std::vector<std::string>> {
    if (url.find("git.example.com") == std::string::npos) return Error{"unknown", ErrorKind::Refused};
    return std::vector<std::string>{"203.0.113.9", "[2001:db8::9]"};
  });
  auto judged = judge_repository_address("https://git.example.com:8443/owner/repo.git");
  ASSERT_TRUE(judged.ok()) << judged.error();
  EXPECT_EQ(repository_pin_options(*judged),
            (std::vector<std::string>{"-c", "http.followRedirects=false", "-c",
                                      "http.curloptResolve=git.example.com:8443:203.0.113.9,[2001:db8::9]"}));
  install_repository_host_judge(repository_host_addresses);
}

}  // namespace
}  // namespace zarvo
