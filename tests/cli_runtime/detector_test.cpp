// Tool lookup, ids, version probes and discovery over temporary folders of
// scripts; probes run confined, so a probe cannot read the home folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "cli_runtime/detector.h"
#include "helpers/child_process.h"
#include "helpers/sandboxed_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

void make_script(const fs::path& path, const std::string& body, bool executable = true) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, body);
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

class CliDetection : public ::testing::Test {
 protected:
  fs::path dir(const char* name) { return env.root() / "tools" / name; }
  testing::TempEnv env;
};

TEST_F(CliDetection, LookupTakesTheFirstFolderWithAnExecutableFile) {
  make_script(dir("a") / "tool", "#!/bin/sh\n", false);
  fs::create_directories(dir("a") / "tool2");
  make_script(dir("b") / "tool", "#!/bin/sh\n");
  make_script(dir("b") / "tool2", "#!/bin/sh\n");
  CliVariables vars{{"PATH", dir("a").string() + ":" + dir("b").string()}};
  CommandLookup found = lookup_command(" tool ", vars, nullptr);
  EXPECT_EQ(found.resolved_path, (dir("b") / "tool").string());
  EXPECT_EQ(found.resolved_from, CliToolResolutionSource::kHostShellPath);
  EXPECT_EQ(found.searched_path_entries_count, 2u);
  EXPECT_EQ(lookup_command("tool2", vars, nullptr).resolved_path, (dir("b") / "tool2").string());

  const std::vector<std::string> managed{dir("b").string()};
  EXPECT_EQ(lookup_command("tool", vars, &managed).resolved_from, CliToolResolutionSource::kManagedEnvironment);

  CommandLookup blank = lookup_command("  ", vars, nullptr);
  EXPECT_FALSE(blank.resolved_path);
  EXPECT_FALSE(blank.resolved_from);
  EXPECT_EQ(blank.effective_path_preview.size(), 2u);

  CommandLookup explicit_path = lookup_command((dir("b") / "tool").string(), vars, nullptr);
  EXPECT_EQ(explicit_path.resolved_from, CliToolResolutionSource::kExplicitPath);
  EXPECT_TRUE(explicit_path.resolved_path);
  CommandLookup missing = lookup_command("./nothing-here", vars, nullptr);
  EXPECT_EQ(missing.resolved_from, CliToolResolutionSource::kExplicitPath);
  EXPECT_FALSE(missing.resolved_path);
}

TEST_F(CliDetection, ManagedBeatsExtraBinForTheSameFolder) {
  const fs::path local_bin = env.home() / ".local" / "bin";
  make_script(local_bin / "tool", "#!/bin/sh\n");
  const std::vector<std::string> managed{local_bin.string()};
  EXPECT_EQ(lookup_command("tool", {}, &managed).resolved_from, CliToolResolutionSource::kManagedEnvironment);
  EXPECT_EQ(lookup_command("tool", {}, nullptr).resolved_from, CliToolResolutionSource::kExtraBinPath);
}

TEST(CliToolIds, SlugOfTheCommand) {
  for (auto [command, id] :
       std::vector<std::pair<std::string, std::string>>{{"Node.JS", "cli-tool-node-js"},
                                                        {"node js", "cli-tool-node-js"},
                                                        {"node-js", "cli-tool-node-js"},
                                                        {"python3.11", "cli-tool-python3-11"},
                                                        {"--", "cli-tool-unknown"},
                                                        {"", "cli-tool-unknown"},
                                                        {"\xE5\xB7\xA5\xE5\x85\xB7", "cli-tool-unknown"},
                                                        {"-x-", "cli-tool-x"}})
    EXPECT_EQ(cli_tool_id_from_name(command), id) << command;
}

TEST(CliVersionProbe, FirstNonBlankLineCut) {
  EXPECT_EQ(version_from_probe_output("\n  \n  tool 1.2  \nnext", ""), "tool 1.2");
  EXPECT_EQ(version_from_probe_output("", "only on stderr 3\n"), "only on stderr 3");
  EXPECT_EQ(version_from_probe_output(std::string(300, 'v'), "")->size(), 240u);
  EXPECT_FALSE(version_from_probe_output(" \n", "\n"));
}

TEST_F(CliDetection, ProbesRunConfinedAndTryTheNextArgument) {
  testing::write_file(env.home() / "secret.txt", "home secret");
  make_script(dir("bin") / "tool",
              "#!/bin/sh\nif [ \"$1\" = \"--version\" ]; then exit 0; fi\n"
              "if [ \"$1\" = version ]; then cat \"" +
                  (env.home() / "secret.txt").string() + "\" 2>/dev/null || echo \"tool 2.0 (home unreadable)\"; fi\n");
  CliVariables vars{{"PATH", dir("bin").string() + ":/usr/bin:/bin"}};
  auto probed = run_version_probe((dir("bin") / "tool").string(), vars);
  ASSERT_TRUE(probed.ok()) << probed.error();
  EXPECT_EQ(*probed, "tool 2.0 (home unreadable)");

  CliToolRecord record = detect_cli_tool("tool", vars, nullptr, true, std::string("/bin/sh"));
  EXPECT_EQ(record.id, "cli-tool-tool");
  EXPECT_EQ(record.health, CliToolHealth::kReady);
  EXPECT_EQ(record.version, "tool 2.0 (home unreadable)");
  EXPECT_EQ(record.metadata["versionProbeSucceeded"], true);
  EXPECT_EQ(record.metadata["pathScan"]["resolvedFrom"], "host_shell_path");
  EXPECT_EQ(record.metadata["shellResolveProbe"]["skipReason"],
            "shell-native resolution probe is not implemented on Linux");
  EXPECT_EQ(record.metadata["shellResolveProbe"].size(), 9u);
}

// A probe whose sandbox failed before the program ran is a failed probe
// with bwrap's text as its error, never the tool's version or help: here
// bwrap cannot start a program that is not in the view.
TEST_F(CliDetection, AProbeWhoseSandboxFailedIsNoVersion) {
  const std::string missing = (dir("gone") / "tool").string();
  auto probe = run_tool_probe(missing, {"--version"}, {});
  ASSERT_FALSE(probe.ok());
  EXPECT_EQ(probe.error().rfind("bwrap: ", 0), 0u) << probe.error();
  auto version = run_version_probe(missing, {});
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error(), probe.error());

  // A tool that is found but cannot start in the sandbox (its "#!" names no
  // interpreter there): detection keeps no version and says why.
  make_script(dir("bin") / "tool", "#!/no/such/interpreter\necho 'tool 1.0'\n");
  CliVariables vars{{"PATH", dir("bin").string()}};
  CliToolRecord record = detect_cli_tool("tool", vars, nullptr, true, std::string("/bin/sh"));
  EXPECT_EQ(record.health, CliToolHealth::kReady);
  EXPECT_FALSE(record.version);
  EXPECT_EQ(record.metadata["versionProbeSucceeded"], false);
  ASSERT_TRUE(record.metadata["versionProbeError"].is_string()) << record.metadata.dump();
  EXPECT_EQ(record.metadata["versionProbeError"].get<std::string>().rfind("bwrap: ", 0), 0u);
  EXPECT_EQ(probe_tool_version("tool", vars, nullptr, true).metadata["versionProbeError"],
            record.metadata["versionProbeError"]);
  EXPECT_FALSE(probe_tool_version("tool", vars, nullptr, false).metadata.contains("versionProbeError"));

  // A program that runs and fails is a probe that ran, whatever it prints.
  make_script(dir("bin") / "tool", "#!/bin/sh\necho 'bwrap: not really' >&2\nexit 2\n");
  EXPECT_EQ(run_version_probe((dir("bin") / "tool").string(), vars).value(), "bwrap: not really");
}

TEST(CliSandboxFailure, OnlyBwrapsOwnExitBeforeTheProgram) {
  struct Case {
    bool exited;
    int code;
    std::string err;
    std::optional<std::string> failure;
  };
  for (const Case& c :
       {Case{true, 1, "bwrap: Can't mount on symlink destination /bin\n",
             std::string("bwrap: Can't mount on symlink destination /bin")},
        Case{true, 1, "bwrap: execvp /x: No such file or directory",
             std::string("bwrap: execvp /x: No such file or directory")},
        Case{true, 1, "usage: tool\n", std::nullopt}, Case{true, 0, "bwrap: fine", std::nullopt},
        Case{true, 2, "bwrap: exit 2 is the program's", std::nullopt}, Case{false, 0, "bwrap: killed", std::nullopt}}) {
    ChildProcessOutput output;
    output.exited = c.exited;
    output.exit_code = c.code;
    output.signal = c.exited ? 0 : 9;
    output.stderr_bytes = c.err;
    EXPECT_EQ(sandbox_failure_text(output), c.failure) << c.err;
  }
}

TEST_F(CliDetection, ShellProbeReasonsAndAMissingTool) {
  CliVariables vars{{"PATH", dir("none").string()}};
  struct Case {
    std::string command;
    std::optional<std::string> shell;
    std::string reason;
  };
  for (const Case& c :
       {Case{"tool", std::nullopt, "host shell path unavailable"},
        Case{"tool", std::string("  "), "host shell path unavailable"},
        Case{"", std::string("/bin/sh"), "command is not safe for shell-native resolution probe"},
        Case{"a/b", std::string("/bin/sh"), "command is not safe for shell-native resolution probe"},
        Case{"a;b", std::string("/bin/sh"), "command is not safe for shell-native resolution probe"},
        Case{"g++-12.x_y", std::string("/bin/sh"), "shell-native resolution probe is not implemented on Linux"}}) {
    CliToolRecord record = detect_cli_tool(c.command, vars, nullptr, false, c.shell);
    EXPECT_EQ(record.metadata["shellResolveProbe"]["skipReason"], c.reason) << c.command;
    EXPECT_EQ(record.health, CliToolHealth::kMissing);
    EXPECT_TRUE(record.metadata["pathScan"]["resolvedPath"].is_null());
  }
}

TEST_F(CliDetection, DiscoveryKeepsTheFirstOfANameWithinTheLimit) {
  make_script(dir("a") / "alpha", "#!/bin/sh\n");
  make_script(dir("a") / "Alpha", "#!/bin/sh\n");
  make_script(dir("a") / "notes", "text", false);
  make_script(dir("b") / "alpha", "#!/bin/sh\n");
  make_script(dir("b") / "beta", "#!/bin/sh\n");
  CliVariables vars{{"PATH", dir("a").string() + ":" + dir("b").string()}};
  auto all = discover_cli_tools(vars, std::nullopt, 10000);
  ASSERT_EQ(all.size(), 3u);
  for (const auto& record : all) {
    EXPECT_NE(record.name, "notes");
    if (record.name == "alpha") {
      EXPECT_EQ(record.resolved_path, (dir("a") / "alpha").string());
    }
    EXPECT_EQ(record.metadata["discoveredBy"], "path-enumeration");
  }
  EXPECT_EQ(discover_cli_tools(vars, std::nullopt, 0).size(), 1u);
  auto queried = discover_cli_tools(vars, std::string(" BET "), 10);
  ASSERT_EQ(queried.size(), 1u);
  EXPECT_EQ(queried[0].name, "beta");
}

TEST(CliToolStore, ToolsByIdManifestsByTool) {
  AppStore store;
  CliToolRecord b, a;
  b.id = "cli-tool-b";
  a.id = "cli-tool-a";
  store_cli_tool(store, b);
  store_cli_tool(store, a);
  a.version = "2";
  store_cli_tool(store, a);
  ASSERT_EQ(store.cli_tools.size(), 2u);
  EXPECT_EQ(store.cli_tools[0].version, "2");
  CliToolManifestRecord m1, m2;
  m1.id = "cli-manifest-z";
  m1.tool_id = "cli-tool-z";
  m2.id = "cli-manifest-other";
  m2.tool_id = "cli-tool-z";
  store_cli_manifest(store, m1);
  store_cli_manifest(store, m2);
  ASSERT_EQ(store.cli_manifests.size(), 1u);
  EXPECT_EQ(store.cli_manifests[0].id, "cli-manifest-other");
}

}  // namespace
}  // namespace zarvo
