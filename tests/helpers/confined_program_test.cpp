// The confined road of the program's own fetches and looks, tried with a
// shell and with git: the variables it gets, what it may read and write,
// the network only when asked, and git's protocols.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "helpers/confined_program.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_git.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

ChildProcessOutput ran(const ConfinedRun& run) {
  auto output = run_confined_program(run);
  EXPECT_TRUE(output.ok()) << output.error();
  return output.ok() ? *output : ChildProcessOutput{};
}

TEST(ConfinedProgram, ItSeesItsWorkFolderAndNothingOfTheHome) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("ZARVO_TEST_SECRET", "hidden");
  vars.set("https_proxy", "http://127.0.0.1:9");
  write_file(env.home() / ".ssh" / "id_test", "secret key");
  const fs::path work = env.root() / "work";
  const fs::path shown = env.root() / "shown";
  write_file(shown / "file", "read me");
  fs::create_directories(work);

  ConfinedRun run;
  run.argv = {"sh", "-c",
              "env | sort; cat '" + (shown / "file").string() + "'; echo; touch '" + (shown / "new").string() +
                  "' 2>/dev/null && echo wrote-shown; cat '" + (env.home() / ".ssh" / "id_test").string() +
                  "' 2>/dev/null && echo read-key; touch made && echo wrote-work; pwd"};
  run.work_folder = work;
  run.read_paths = {shown.string()};
  run.env = {"EXTRA=1"};
  const ChildProcessOutput out = ran(run);
  EXPECT_TRUE(out.success()) << out.stderr_bytes;
  EXPECT_EQ(out.stdout_bytes, "EXTRA=1\nHOME=/tmp\nLC_ALL=C.UTF-8\nPATH=/usr/bin:/bin\nPWD=" + work.string() +
                                  "\nread me\nwrote-work\n" + work.string() + "\n");
  EXPECT_TRUE(fs::exists(work / "made"));
  EXPECT_FALSE(fs::exists(shown / "new"));

  // A fetch keeps the proxy settings, and no other variable.
  run.network = true;
  run.argv = {"sh", "-c", "env | sort"};
  const ChildProcessOutput fetch = ran(run);
  EXPECT_NE(fetch.stdout_bytes.find("https_proxy=http://127.0.0.1:9\n"), std::string::npos) << fetch.stdout_bytes;
  EXPECT_EQ(fetch.stdout_bytes.find("ZARVO_TEST_SECRET"), std::string::npos) << fetch.stdout_bytes;
}

TEST(ConfinedProgram, GitReachesTheNetworkOnlyWhenAskedAndOverItsProtocols) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  const fs::path work = env.root() / "work";
  write_file(work / "README", "x");
  const fs::path served = env.root() / "served";
  testing::make_served_repository(work, served / "repo.git");
  if (::testing::Test::HasFatalFailure()) return;
  httplib::Server server;
  server.set_mount_point("/", served.string());
  std::thread thread;
  const int port = testing::serve_on_loopback(server, thread);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/repo.git";
  const fs::path fetch = env.root() / "fetch";
  fs::create_directories(fetch);
  const fs::path planted = env.root() / "ext-ran";

  struct Case {
    const char* what;
    bool network;
    ConfinedGitProtocols protocols;
    std::string address;
    bool answers;
  };
  const Case cases[] = {
      {"http with the network", true, {.https = true, .http = true}, url, true},
      {"http without the network", false, {.https = true, .http = true}, url, false},
      {"http not named", true, {.https = true}, url, false},
      {"a file address", true, {.https = true, .http = true}, "file://" + (served / "repo.git").string(), false},
      {"a local path", true, {.https = true, .http = true}, (served / "repo.git").string(), false},
      {"an ext command", true, {.https = true, .http = true}, "ext::sh -c touch% " + planted.string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfinedRun run;
    run.argv = confined_git_argv(c.protocols, {"ls-remote", "--end-of-options", c.address});
    run.network = c.network;
    run.work_folder = fetch;
    run.env = confined_git_env();
    run.time_limit = std::chrono::seconds(60);
    const ChildProcessOutput out = ran(run);
    EXPECT_EQ(out.success(), c.answers) << out.stderr_bytes;
    EXPECT_EQ(out.stdout_bytes.find("refs/heads/main") != std::string::npos, c.answers) << out.stdout_bytes;
  }
  EXPECT_FALSE(fs::exists(planted));
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace zarvo
