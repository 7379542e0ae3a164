// The sandbox policy of a run and its real confinement: the mode setting,
// read and write lists, network by grant or URL, output pieces, and runs
// that cannot read the data folder or home, write outside their list or
// reach a loopback listener unless allowed, while an unrestricted run can.
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>

#include "cli_runtime/cli_process.h"
#include "cli_runtime/sandbox.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(CliSandboxPolicy, ModeSettingAndLists) {
  EXPECT_EQ(cli_execution_mode_from_setting(Json(" managed ")), CliExecutionMode::kManaged);
  EXPECT_EQ(cli_execution_mode_from_setting(Json("Managed")), CliExecutionMode::kHostCompatible);
  EXPECT_EQ(cli_execution_mode_from_setting(Json("unrestricted")), CliExecutionMode::kUnrestricted);
  EXPECT_EQ(cli_execution_mode_from_setting(Json(3)), CliExecutionMode::kHostCompatible);
  EXPECT_EQ(cli_execution_mode_from_setting(Json()), CliExecutionMode::kHostCompatible);

  testing::TempEnv env;
  const fs::path bin = env.root() / "bin";
  fs::create_directories(bin);
  testing::write_file(bin / "tool", "#!/bin/sh\n");
  fs::permissions(bin / "tool", fs::perms::owner_all);
  CliEnvironmentRecord environment;
  environment.root_path = "/r";
  environment.scope = CliEnvironmentScope::kWorkspaceLocal;
  CliExecuteRequest request;
  request.argv = {"tool", "HTTPS://example.test"};
  request.task_id = "t";
  CliVariables vars{{"PATH", bin.string()}};
  CliPermissionGrantSet grants;
  grants.paths = {"/z", "/r"};

  request.execution_mode = CliExecutionMode::kHostCompatible;
  auto host = build_sandbox_policy(request, environment, "/r", vars, grants);
  EXPECT_EQ(host.backend, "bwrap");
  EXPECT_TRUE(host.allow_network);
  // The program's folder, and its interpreter's ("#!/bin/sh").
  for (const std::string& path : {std::string("/r"), bin.string(), std::string("/bin")})
    EXPECT_NE(std::find(host.allow_read_paths.begin(), host.allow_read_paths.end(), path), host.allow_read_paths.end())
        << path;
  EXPECT_TRUE(std::is_sorted(host.allow_read_paths.begin(), host.allow_read_paths.end()));
  EXPECT_EQ(host.allow_write_paths, (std::vector<std::string>{"/r", "/z"}));
  Json value = sandbox_policy_to_value(host);
  EXPECT_EQ(value.size(), 7u);
  EXPECT_EQ(value["mode"], "host_compatible");
  EXPECT_EQ(value["metadata"], (Json{{"environmentScope", "workspace_local"}, {"taskId", "t"}, {"usePty", false}}));

  request.argv = {"tool", "ftp://x"};
  for (auto mode : {CliExecutionMode::kManaged, CliExecutionMode::kUnrestricted}) {
    request.execution_mode = mode;
    auto policy = build_sandbox_policy(request, environment, "/cwd", vars, {});
    EXPECT_EQ(policy.allow_read_paths, (std::vector<std::string>{"/cwd", "/r"}));
    EXPECT_FALSE(policy.allow_network);
    EXPECT_EQ(policy.backend, mode == CliExecutionMode::kManaged ? "bwrap" : "none");
  }
}

TEST(CliSandboxPolicy, UnavailableSandboxText) {
  EXPECT_EQ(sandbox_unavailable_text("No permissions to create new namespace"),
            "cli sandbox not available: No permissions to create new namespace; set cli_runtime_execution_mode to "
            "unrestricted to run without it");
}

TEST(CliOutputPieces, LinesAndFiveHundredCharacters) {
  EXPECT_EQ(split_output_chunks("a\nb"), (std::vector<std::string>{"a\n", "b"}));
  EXPECT_TRUE(split_output_chunks("").empty());
  auto long_line = split_output_chunks(std::string(1200, 'x'));
  ASSERT_EQ(long_line.size(), 3u);
  EXPECT_EQ(long_line[0].size(), 500u);
  EXPECT_EQ(long_line[2].size(), 200u);
  std::string wide;
  for (int i = 0; i < 501; ++i) wide += "\xE4\xB8\xAD";
  auto pieces = split_output_chunks(wide);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 1500u);
}

class CliConfinement : public ::testing::Test {
 protected:
  void SetUp() override {
    work = env.root() / "work";
    fs::create_directories(work);
    fs::create_directories(env.app_data());
    testing::write_file(env.app_data() / "zarvo-state.json", "{\"secret\": 1}");
    testing::write_file(env.home() / "notes.txt", "home text");
  }
  // Runs the shell script in the view (or unconfined) and answers its
  // exit code and standard output.
  std::pair<std::optional<int>, std::string> run(const std::string& script, std::optional<SandboxView> view) {
    CliLaunch launch;
    launch.argv = {"/bin/sh", "-c", script};
    launch.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", env.home().string()}};
    launch.cwd = work.string();
    launch.sandbox = std::move(view);
    const std::string out = (env.root() / "out.log").string(), err = (env.root() / "err.log").string();
    EXPECT_TRUE(reset_log_files(out, err).ok());
    auto started = start_cli_run("cli-exec-test", launch, out, err, {}, false);
    EXPECT_TRUE(started.ok()) << started.error();
    if (!started.ok()) return {std::nullopt, ""};
    auto& running = **started;
    EXPECT_TRUE(running.wait_until_exit(std::chrono::seconds(30)));
    auto finished = running.try_finish();
    running.join_readers();
    return {finished.ok() && *finished ? (*finished)->exit_code : std::nullopt, testing::read_file(out)};
  }
  SandboxView view(bool network = false) {
    SandboxView v;
    v.cwd = work.string();
    v.read_paths = {work.string()};
    v.write_paths = {work.string()};
    v.allow_network = network;
    return v;
  }
  testing::TempEnv env;
  fs::path work;
};

TEST_F(CliConfinement, ConfinedRunsSeeOnlyTheirLists) {
  const std::string store = (env.app_data() / "zarvo-state.json").string();
  const std::string notes = (env.home() / "notes.txt").string();
  const std::string outside = (env.root() / "outside.txt").string();
  EXPECT_EQ(run("cat " + store + " || exit 9", view()).first, 9);
  EXPECT_EQ(run("cat " + notes + " || exit 9", view()).first, 9);
  // Outside its list a write lands in the run's private /tmp at most.
  (void)run("echo x > " + outside, view());
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(run("echo made > inside.txt && cat inside.txt", view()).second, "made\n");
  EXPECT_TRUE(fs::exists(work / "inside.txt"));
  EXPECT_EQ(run("exit 3", view()).first, 3);

  // A listed folder holding the data folder leaves the data folder hidden,
  // while a listed folder inside it stays.
  SandboxView wide = view();
  wide.read_paths.push_back(env.home().string());
  wide.write_paths.push_back((env.app_data() / "cli-runtime").string());
  fs::create_directories(env.app_data() / "cli-runtime");
  wide.hidden_paths = {env.app_data().string()};
  EXPECT_EQ(run("cat " + notes, wide).second, "home text");
  EXPECT_EQ(run("cat " + store + " || exit 9", wide).first, 9);
  EXPECT_EQ(run("echo kept > " + (env.app_data() / "cli-runtime" / "own.txt").string(), wide).first, 0);
  EXPECT_TRUE(fs::exists(env.app_data() / "cli-runtime" / "own.txt"));

  auto unconfined = run("cat " + notes + " && echo x > " + outside, std::nullopt);
  EXPECT_EQ(unconfined.first, 0);
  EXPECT_EQ(unconfined.second, "home text");
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(CliConfinement, LoopbackListenerOnlyWithNetwork) {
  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("reached", "text/plain"); });
  std::thread thread;
  const int port = testing::serve_on_loopback(server, thread);
  // bash's /dev/tcp needs no client program.
  const std::string probe = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
                            " || exit 9; printf 'GET / HTTP/1.0\\r\\n\\r\\n' >&3; cat <&3";
  auto bash = [&](std::optional<SandboxView> v) {
    return run("/bin/bash -c \"" + probe + "\"", std::move(v));
  };
  EXPECT_EQ(bash(view(false)).first, 9);
  EXPECT_NE(bash(view(true)).second.find("reached"), std::string::npos);
  EXPECT_NE(bash(std::nullopt).second.find("reached"), std::string::npos);
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace zarvo
