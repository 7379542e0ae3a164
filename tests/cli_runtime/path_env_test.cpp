// The host shell's variables and the effective environment of a run: the
// "env -0" entries (a value holding newlines and "="), the shell's failure
// forms, PATH order with the managed folders first, overrides, the preview
// and count, and the per-user tool folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_runtime/path_env.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

void make_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, body);
  fs::permissions(path, fs::perms::owner_all);
}

TEST(HostShellEnvOutput, EntriesSplitAtTheFirstEqualsSign) {
  static const char kOutput[] = "A=1\0B=x=y\nC=not a variable\0noeq\0=v\0 =v\0A=2\0";
  const std::string output(kOutput, sizeof kOutput - 1);
  auto vars = merge_env0_output({{"KEEP", "k"}, {"A", "0"}}, output);
  EXPECT_EQ(vars.at("A"), "2");
  EXPECT_EQ(vars.at("B"), "x=y\nC=not a variable");
  EXPECT_EQ(vars.count("C"), 0u);
  EXPECT_EQ(vars.count("noeq"), 0u);
  EXPECT_EQ(vars.at("KEEP"), "k");
  EXPECT_EQ(vars.size(), 3u);
}

TEST(HostShellEnv, LoginShellKeepsAValueOfSeveralLines) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  variables.set("ZARVO_LINES", "first\nSECOND=2\nthird");
  HostShellEnvSnapshot snapshot = read_host_shell_env();
  EXPECT_TRUE(snapshot.login_shell_loaded);
  EXPECT_EQ(snapshot.vars.at("ZARVO_LINES"), "first\nSECOND=2\nthird");
  EXPECT_EQ(snapshot.vars.count("SECOND"), 0u);
  Json value = host_shell_env_to_value(snapshot);
  EXPECT_EQ(value,
            (Json{{"path", "/bin/sh"}, {"loginShellLoaded", true}, {"fallbackUsed", false}, {"error", nullptr}}));
}

TEST(HostShellEnv, FailuresFallBackToTheOwnEnvironment) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("ZARVO_PROBE", "own");
  const fs::path failing = env.root() / "failing-shell";
  make_script(failing, "#!/bin/sh\nexit 3\n");
  struct Case {
    std::string shell;
    std::string error_start;
  };
  for (const Case& c : {Case{(env.root() / "missing-shell").string(), ""},
                        Case{failing.string(), "host shell env exited with status exit status: 3"}}) {
    variables.set("SHELL", c.shell);
    HostShellEnvSnapshot snapshot = read_host_shell_env();
    EXPECT_TRUE(snapshot.fallback_used) << c.shell;
    EXPECT_FALSE(snapshot.login_shell_loaded);
    ASSERT_TRUE(snapshot.error);
    EXPECT_EQ(snapshot.error->rfind(c.error_start, 0), 0u) << *snapshot.error;
    EXPECT_EQ(snapshot.path, c.shell);
    EXPECT_EQ(snapshot.vars.at("ZARVO_PROBE"), "own");
    EXPECT_EQ(host_shell_env_to_value(snapshot).size(), 4u);
  }
}

TEST(EffectiveEnvironment, ManagedFoldersFirstThenExtraThenHostPath) {
  testing::TempEnv env;
  const fs::path local_bin = env.home() / ".local" / "bin";
  fs::create_directories(local_bin);
  CliEnvironmentRecord record;
  record.id = "cli-env-app-global";
  record.root_path = "/r";
  record.path_entries = {"/r/bin", "/r/node_modules/.bin"};
  HostShellEnvSnapshot snapshot;
  snapshot.path = "/bin/sh";
  snapshot.vars = {{"PATH", "/usr/bin::/bin: :/usr/bin:" + local_bin.string()}, {"SECRET", "s3cret"}};

  EffectiveEnvironment built = build_effective_environment(snapshot, &record, nullptr);
  EXPECT_EQ(built.vars.at("PATH"), "/r/bin:/r/node_modules/.bin:" + local_bin.string() + ":/usr/bin:/bin");
  EXPECT_EQ(built.vars.at("ZARVO_CLI_ENVIRONMENT_ID"), "cli-env-app-global");
  EXPECT_EQ(built.vars.at("ZARVO_CLI_ENVIRONMENT_ROOT"), "/r");
  EXPECT_EQ(built.host_path_entries_count, 4u);
  Json value = effective_environment_to_value(built);
  EXPECT_EQ(value["environmentId"], "cli-env-app-global");
  EXPECT_EQ(value["hostShell"], "/bin/sh");
  EXPECT_EQ(value.dump().find("s3cret"), std::string::npos);

  CliVariables overrides{{"PATH", "/only"}, {"ZARVO_CLI_ENVIRONMENT_ID", "mine"}};
  EffectiveEnvironment overridden = build_effective_environment(snapshot, &record, &overrides);
  EXPECT_EQ(overridden.vars.at("PATH"), "/only");
  EXPECT_EQ(overridden.vars.at("ZARVO_CLI_ENVIRONMENT_ID"), "mine");

  CliVariables extra{{"X", "1"}};
  EffectiveEnvironment bare = build_effective_environment(snapshot, nullptr, &extra);
  EXPECT_FALSE(bare.environment_id);
  EXPECT_EQ(bare.vars.count("ZARVO_CLI_ENVIRONMENT_ID"), 0u);
  EXPECT_EQ(bare.vars.at("X"), "1");
  EXPECT_TRUE(effective_environment_to_value(bare)["environmentId"].is_null());
}

// The folders a pip install at the environment's root laid its modules in
// lead PYTHONPATH, the system layout first, then the versioned ones newest
// first; the host's entries follow; a root without any leaves PYTHONPATH as
// the host had it.
TEST(EffectiveEnvironment, ThePythonModulesAnInstallLaidOutAreOnThePythonPath) {
  testing::TempEnv env;
  const fs::path root = env.root() / "environment";
  const fs::path lib = root / "lib";
  HostShellEnvSnapshot snapshot;
  snapshot.vars = {{"PATH", "/usr/bin"}, {"PYTHONPATH", "/host/py::/host/py"}};
  CliEnvironmentRecord record;
  record.id = "cli-env-app-global";
  record.root_path = root.string();
  fs::create_directories(root / "bin");
  EXPECT_EQ(environment_python_module_dirs(root.string()), std::vector<std::string>());
  EXPECT_EQ(build_effective_environment(snapshot, &record, nullptr).vars.at("PYTHONPATH"), "/host/py::/host/py");

  for (const char* folder : {"python3.9/site-packages", "python3.11/site-packages", "python3/dist-packages",
                             "python3.x/site-packages", "python3.12", "python2.7/site-packages"})
    fs::create_directories(lib / folder);
  testing::write_file(lib / "python3.13", "not a folder\n");
  const std::vector<std::string> want = {(lib / "python3" / "dist-packages").string(),
                                         (lib / "python3.11" / "site-packages").string(),
                                         (lib / "python3.9" / "site-packages").string()};
  EXPECT_EQ(environment_python_module_dirs(root.string()), want);
  EffectiveEnvironment built = build_effective_environment(snapshot, &record, nullptr);
  EXPECT_EQ(built.vars.at("PYTHONPATH"), want[0] + ":" + want[1] + ":" + want[2] + ":/host/py");
  CliVariables overrides{{"PYTHONPATH", "/mine"}};
  EXPECT_EQ(build_effective_environment(snapshot, &record, &overrides).vars.at("PYTHONPATH"), "/mine");
  EXPECT_EQ(build_effective_environment(snapshot, nullptr, nullptr).vars.at("PYTHONPATH"), "/host/py::/host/py");
  EXPECT_EQ(environment_python_module_dirs(""), std::vector<std::string>());
}

TEST(EffectiveEnvironment, PreviewOfTwelveAndTheHostCount) {
  testing::TempEnv env;
  HostShellEnvSnapshot snapshot;
  std::string path;
  for (int i = 0; i < 30; ++i) path += "/p" + std::to_string(i) + ": :";
  snapshot.vars = {{"PATH", path}};
  EffectiveEnvironment built = build_effective_environment(snapshot, nullptr, nullptr);
  EXPECT_EQ(built.effective_path_preview.size(), 12u);
  EXPECT_EQ(built.effective_path_preview.front(), "/p0");
  EXPECT_EQ(built.host_path_entries_count, 30u);
}

TEST(ExtraBinDirs, OnlyExistingFoldersInRowOrder) {
  testing::TempEnv env;
  const fs::path home = env.home();
  for (const char* dir : {"go/bin", ".cargo/bin", ".volta/bin", ".asdf/shims", ".nvm/versions/node/v18.0.0/bin",
                          ".nvm/versions/node/v20.1.0/bin", "nvm-bin", "fnm/bin"})
    fs::create_directories(home / dir);
  CliVariables vars{{"NVM_BIN", (home / "nvm-bin").string()},
                    {"FNM_MULTISHELL_PATH", (home / "fnm").string()},
                    {"VOLTA_HOME", (home / "volta-missing").string()}};
  EXPECT_EQ(extra_bin_dirs(vars),
            (std::vector<std::string>{(home / ".cargo/bin").string(), (home / "go/bin").string(),
                                      (home / "nvm-bin").string(), (home / ".nvm/versions/node/v20.1.0/bin").string(),
                                      (home / ".nvm/versions/node/v18.0.0/bin").string(), (home / "fnm/bin").string(),
                                      (home / ".asdf/shims").string()}));
  vars.erase("VOLTA_HOME");
  vars["NVM_BIN"] = "  ";
  auto without = extra_bin_dirs(vars);
  EXPECT_NE(std::find(without.begin(), without.end(), (home / ".volta/bin").string()), without.end());
  EXPECT_EQ(std::find(without.begin(), without.end(), (home / "nvm-bin").string()), without.end());

  vars["PATH"] = "/usr/bin:" + (home / "go/bin").string();
  auto dirs = detection_search_dirs(vars);
  EXPECT_EQ(dirs.search.back(), "/usr/bin");
  EXPECT_EQ(dirs.search.size(), dirs.extra_bin.size() + 1);
}

}  // namespace
}  // namespace zarvo
