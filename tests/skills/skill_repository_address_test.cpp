// A skill repository's address is judged by the web rules before git runs:
// https only, public addresses, no user or password in it; loopback, and
// plain http to it, only under the tests' switch. A name is pinned to the
// addresses judged.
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

TEST(SkillRepositoryAddress, OnlyPublicHttpsAddressesWithoutUserInfoPass) {
  testing::TempEnv env;
  install_repository_host_judge(public_repository_host_addresses);
  const std::string lead = "only https repository sources are supported: ";
  const std::string private_refusal = " (private or local network urls are not available to agents)";
  struct Case {
    std::string source;
    std::string error;
  };
  const Case cases[] = {
      // Plain http to the loopback, and to any host behind a user name.
      {"http://127.0.0.1:1@anyhost.example/owner/repo.git", lead + "http://127.0.0.1:1@anyhost.example/owner/repo.git"},
      {"http://127.0.0.1:9/owner/repo.git", lead + "http://127.0.0.1:9/owner/repo.git"},
      {"https://127.0.0.1:1@github.com/owner/repo.git",
       lead + "https://127.0.0.1:1@github.com/owner/repo.git (a user name or password in the address is not taken)"},
      {"https://token@github.com/owner/repo.git",
       lead + "https://token@github.com/owner/repo.git (a user name or password in the address is not taken)"},
      {"https://127.0.0.1/owner/repo.git", lead + "https://127.0.0.1/owner/repo.git" + private_refusal},
      {"https://10.1.2.3/owner/repo.git", lead + "https://10.1.2.3/owner/repo.git" + private_refusal},
      {"https://192.168.0.7:8443/owner/repo.git", lead + "https://192.168.0.7:8443/owner/repo.git" + private_refusal},
      {"https://[::1]/owner/repo.git", lead + "https://[::1]/owner/repo.git" + private_refusal},
      {"https://169.254.169.254/owner/repo.git", lead + "https://169.254.169.254/owner/repo.git" + private_refusal},
      {"https://localhost/owner/repo.git",
       lead + "https://localhost/owner/repo.git (local network urls are not available to agents)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(error_of(install_repo_skills({.source = c.source}, env.root() / "user")), c.error);
  }
  // The settings' GitHub address on the loopback is refused the same way.
  EXPECT_EQ(error_of(install_repo_skills({.source = "owner/repo", .github_base = "http://127.0.0.1:9/"},
                                         env.root() / "user")),
            lead + "owner/repo");
  EXPECT_FALSE(fs::exists(env.app_data() / "skill-fetch"));
}

TEST(SkillRepositoryAddress, LoopbackPassesOnlyUnderTheTestsSwitch) {
  EXPECT_FALSE(loopback_repositories_allowed());
  EXPECT_FALSE(is_allowed_git_url("http://127.0.0.1:9/owner/repo.git"));
  {
    testing::ScopedLoopbackRepositories loopback;
    EXPECT_TRUE(is_allowed_git_url("http://127.0.0.1:9/owner/repo.git"));
    auto judged = judge_repository_address("http://127.0.0.1:9/owner/repo.git");
    ASSERT_TRUE(judged.ok()) << judged.error();
    EXPECT_EQ(repository_pin_options(*judged), std::vector<std::string>{});
    // Still no user name, and nothing private but the loopback.
    EXPECT_FALSE(judge_repository_address("http://user@127.0.0.1:9/owner/repo.git").ok());
    EXPECT_FALSE(judge_repository_address("https://10.0.0.1/owner/repo.git").ok());
  }
  EXPECT_FALSE(loopback_repositories_allowed());
}

TEST(SkillRepositoryAddress, ANameIsPinnedToTheAddressesJudged) {
  // A judge standing for the resolver: the name's two public addresses.
  install_repository_host_judge([](const std::string& url, bool) -> Result<std::vector<std::string>> {
    if (url.find("git.example.com") == std::string::npos) return Error{"unknown", ErrorKind::Refused};
    return std::vector<std::string>{"203.0.113.9", "[2001:db8::9]"};
  });
  auto judged = judge_repository_address("https://git.example.com:8443/owner/repo.git");
  ASSERT_TRUE(judged.ok()) << judged.error();
  EXPECT_EQ(repository_pin_options(*judged),
            (std::vector<std::string>{"-c", "http.curloptResolve=git.example.com:8443:203.0.113.9,[2001:db8::9]"}));
  install_repository_host_judge(public_repository_host_addresses);
}

}  // namespace
}  // namespace zarvo
