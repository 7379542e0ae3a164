// Working folders and probes from outside: `zarvo --headless` started in
// HOME (as a desktop launcher starts it), its daemon's "/api/ipc/invoke" as
// the caller, the workspace and HOME both holding ".config", ".ssh" and
// "sub", and bwrap reached through a wrapper, set as the person's sandbox
// program, that writes each command line it is given. A relative folder is the workspace's, never HOME's; no path
// on bwrap's command line is relative; a probe whose sandbox fails reports
// the failure, not a version.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "helpers/program_places.h"
#include "helpers/sandboxed_child.h"
#include "json/json_write.h"
#include "support/daemon_program.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::http_request;
using testing::raw_request;

constexpr const char* kHomeSecret = "home-secret-marker";

fs::path workspace_of(const testing::TempEnv& env) { return env.home() / ".zarvo" / "spaces" / "default"; }
fs::path bwrap_log_of(const testing::TempEnv& env) { return env.root() / "bwrap-lines.log"; }

void write_program(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, text);
  ::chmod(path.c_str(), 0755);
}

struct FolderProgram : testing::DaemonProgram {
  explicit FolderProgram(testing::ScopedVariables& vars)
      : testing::DaemonProgram(ZARVO_PROGRAM, [&vars](const testing::TempEnv& env) {
          // The wrapper fails as bwrap does for the one tool named
          // "zarvobroken"; every other line goes on to the real bwrap.
          const fs::path wrappers = env.root() / "wrapper-bin";
          write_program(
              wrappers / "bwrap",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + bwrap_log_of(env).string() +
                  "'\necho ---- >> '" + bwrap_log_of(env).string() +
                  "'\ncase \"$*\" in *zarvobroken*) echo \"bwrap: Can't mount on symlink destination /bin\" >&2;"
                  " exit 1;; esac\nexec '" +
                  bwrap_program().value() + "' \"$@\"\n");
          vars.set(kSandboxProgramVariable, (wrappers / "bwrap").string());
          for (const fs::path& base : {workspace_of(env), env.home()}) {
            const std::string owner = base == env.home() ? kHomeSecret : "workspace";
            for (const char* folder : {".config", ".ssh", "sub"}) {
              fs::create_directories(base / folder);
              testing::write_file(base / folder / (owner + "-in" + folder), owner);
            }
            testing::write_file(base / (owner + "-at-top"), owner);
          }
        }) {}
  Json through_daemon(const std::string& channel, const Json& payload) {
    auto reply = raw_request(port, http_request("POST", "/api/ipc/invoke",
                                                json_compact_text(Json{{"channel", channel}, {"payload", payload}}),
                                                {{"Authorization", "Bearer " + token()}}));
    EXPECT_EQ(reply.status, 200) << channel << ": " << reply.body;
    return reply.json();
  }
};

// The path operands of one bwrap command line that must be absolute.
std::vector<std::string> bound_operands(const std::vector<std::string>& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < line.size() && line[i] != "--"; ++i) {
    const std::string& option = line[i];
    if (option == "--ro-bind" || option == "--bind") {
      if (i + 2 < line.size()) out.insert(out.end(), {line[i + 1], line[i + 2]});
      i += 2;
    } else if (option == "--symlink") {
      if (i + 2 < line.size()) out.push_back(line[i + 2]);
      i += 2;
    } else if (option == "--tmpfs" || option == "--chdir" || option == "--proc" || option == "--dev") {
      out.push_back(line[i + 1]);
      i += 1;
    }
  }
  return out;
}

std::vector<std::vector<std::string>> logged_bwrap_lines(const testing::TempEnv& env) {
  std::vector<std::vector<std::string>> lines(1);
  std::string text = testing::read_file(bwrap_log_of(env));
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string arg = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (arg == "----") lines.emplace_back();
    else lines.back().push_back(arg);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(CliDaemonFolders, RelativeFoldersAreTheWorkspacesAndHomeStaysOut) {
  testing::ScopedVariables vars;
  FolderProgram p(vars);
  ASSERT_GT(p.port, 0);
  const fs::path workspace = fs::canonical(workspace_of(p.env));
  const std::string look = "pwd; ls -A; cat \"$HOME/.config/" + std::string(kHomeSecret) +
                           "-in.config\" \"$HOME/.ssh/" + kHomeSecret +
                           "-in.ssh\" 2>/dev/null; echo made > written.txt";
  struct Case {
    std::string cwd;
    fs::path folder;  // inside the workspace
    std::string own_file;
  };
  for (const Case& c : {Case{".config", ".config", "workspace-in.config"}, Case{".ssh", ".ssh", "workspace-in.ssh"},
                        Case{".", ".", "workspace-at-top"}, Case{"sub/../.config", ".config", "workspace-in.config"},
                        Case{"./sub", "sub", "workspace-insub"}}) {
    SCOPED_TRACE(c.cwd);
    const std::string expected_text = fs::canonical(workspace / c.folder).string();
    Json run = p.through_daemon("cli-runtime:execute", {{"argv", {"sh", "-c", look}}, {"cwd", c.cwd}});
    EXPECT_EQ(run["status"], "completed") << run.dump();
    EXPECT_EQ(run["cwd"], expected_text);
    const std::string out = run.value("stdoutTail", "");
    EXPECT_EQ(out.rfind(expected_text + "\n", 0), 0u) << out;
    EXPECT_NE(out.find(c.own_file), std::string::npos) << out;
    EXPECT_EQ(out.find(kHomeSecret), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(fs::path(expected_text) / "written.txt"));
    for (const char* key : {"allowReadPaths", "allowWritePaths"})
      for (const Json& path : run["metadata"]["sandbox"][key])
        EXPECT_EQ(path.get<std::string>().rfind('/', 0), 0u) << key << ": " << path;
  }
  for (const char* folder : {"", ".config", ".ssh", "sub"})
    EXPECT_FALSE(fs::exists(p.env.home() / folder / "written.txt")) << folder;
  // A program named by a relative path is read in the run's folder, never
  // in the program's own working folder (HOME).
  write_program(workspace / "sub" / "run-me.sh", "#!/bin/sh\npwd\n");
  Json relative = p.through_daemon("cli-runtime:execute", {{"argv", {"./run-me.sh"}}, {"cwd", "sub"}});
  EXPECT_EQ(relative["stdoutTail"], (workspace / "sub").string() + "\n") << relative.dump();
  for (const Json& path : relative["metadata"]["sandbox"]["allowReadPaths"]) {
    EXPECT_EQ(path.get<std::string>().rfind('/', 0), 0u) << path;
    EXPECT_NE(path, fs::canonical(p.env.home()).string());
  }
  EXPECT_EQ(p.through_daemon("cli-runtime:execute", {{"argv", {"/bin/echo", "hi"}}, {"cwd", "."}})["stdoutTail"],
            "hi\n");
  EXPECT_EQ(p.through_daemon("cli-runtime:execute", {{"argv", {"/usr/bin/env"}}, {"cwd", "sub"}})["status"],
            "completed");

  // A folder outside the workspace stays refused, relative or not.
  for (const std::string& cwd : {std::string(".."), std::string("../../.config"), (p.env.home() / ".ssh").string()}) {
    auto refused =
        raw_request(p.port, http_request("POST", "/api/ipc/invoke",
                                         json_compact_text(Json{{"channel", "cli-runtime:execute"},
                                                                {"payload", {{"argv", {"/bin/true"}}, {"cwd", cwd}}}}),
                                         {{"Authorization", "Bearer " + p.token()}}));
    EXPECT_EQ(refused.status, 400) << cwd;
    EXPECT_NE(refused.body.find("cwd must be inside the workspace"), std::string::npos) << refused.body;
  }

  const auto lines = logged_bwrap_lines(p.env);
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines)
    for (const auto& path : bound_operands(line))
      EXPECT_EQ(path.rfind('/', 0), 0u) << "relative on bwrap's line: " << path;
}

TEST(CliDaemonFolders, AProbeWhoseSandboxFailsIsAFailedProbe) {
  testing::ScopedVariables vars;
  FolderProgram p(vars);
  ASSERT_GT(p.port, 0);
  const fs::path bin = p.env.home() / ".local" / "bin";
  const std::string script =
      "#!/bin/sh\ncase \"$1\" in\n  --version) echo '{} 3.1';;\n"
      "  *) printf 'Usage: {} <command>\\n\\nCommands:\\n  build   Build it\\n';;\nesac\n";
  auto named = [&](const std::string& name) {
    std::string text = script;
    for (size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, name);
    return text;
  };
  write_program(bin / "zarvobroken", named("zarvobroken"));
  write_program(bin / "zarvogood", named("zarvogood"));

  Json broken = p.through_daemon("cli-runtime:detect", {{"commands", {"zarvobroken"}}});
  ASSERT_EQ(broken["tools"].size(), 1u) << broken.dump();
  EXPECT_TRUE(broken["tools"][0]["version"].is_null()) << broken.dump();
  EXPECT_EQ(broken["tools"][0]["metadata"]["versionProbeSucceeded"], false);
  EXPECT_EQ(broken["tools"][0]["metadata"]["versionProbeError"], "bwrap: Can't mount on symlink destination /bin");
  Json inspected = p.through_daemon("cli-runtime:inspect", {{"command", "zarvobroken"}});
  EXPECT_TRUE(inspected["version"].is_null()) << inspected.dump();
  EXPECT_EQ(inspected["metadata"]["versionProbeSucceeded"], false);
  EXPECT_FALSE(inspected["metadata"].contains("commandCount")) << inspected.dump();
  EXPECT_EQ(json_compact_text(inspected).find("helpExcerpt\":\"bwrap"), std::string::npos) << inspected.dump();

  // A "#!/bin/sh" tool of ~/.local/bin that can start: its version and
  // commands from its real help text.
  Json good = p.through_daemon("cli-runtime:inspect", {{"command", "zarvogood"}});
  EXPECT_EQ(good["version"], "zarvogood 3.1") << good.dump();
  EXPECT_EQ(good["metadata"]["versionProbeSucceeded"], true);
  EXPECT_EQ(good["metadata"]["commandCount"], 1);
  Json ran = p.through_daemon("cli-runtime:execute", {{"argv", {"zarvogood", "--version"}}, {"cwd", "."}});
  EXPECT_EQ(ran["stdoutTail"], "zarvogood 3.1\n") << ran.dump();
}

}  // namespace
}  // namespace zarvo
