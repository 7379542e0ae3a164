// The tests' switch of the skill installer's address rules for one test:
// skill repositories served on 127.0.0.1 pass while it lives, with the web
// access's judge of a host installed as start-up installs it.
#pragma once

#include "skills/skill_repository_address.h"
#include "tools/web_access/repository_host_judge.h"

namespace zarvo::testing {

class ScopedLoopbackRepositories {
 public:
  ScopedLoopbackRepositories() {
    install_repository_host_judge(repository_host_addresses);
    allow_loopback_repositories_for_tests(true);
  }
  ~ScopedLoopbackRepositories() { allow_loopback_repositories_for_tests(false); }
  ScopedLoopbackRepositories(const ScopedLoopbackRepositories&) = delete;
  ScopedLoopbackRepositories& operator=(const ScopedLoopbackRepositories&) = delete;
};

// The environment variable a test build's program reads as that switch.
inline constexpr const char* kLoopbackRepositoriesVariable = "ZARVO_TEST_LOOPBACK_REPOSITORIES";

}  // namespace zarvo::testing
