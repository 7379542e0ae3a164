// The sandbox policy of a run and its real confinement: the mode setting,
// read and write lists, network by grant or URL, output pieces, and runs
// that cannot read the data folder or home, write outside their list or
// reach a loopback listener unless allowed, while an unrestricted run can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "cli_runtime/cli_process.h"
#include "cli_runtime/sandbox.h"
#include "helpers/child_process.h"
#include "helpers/held_folder.h"
#include "helpers/sandboxed_child.h"
#include "helpers/trusted_folder_link.h"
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
  // The program's folder, and its interpreter's ("#!/bin/sh"), by real path
  // (/bin may be a link into /usr).
  for (const std::string& path : {std::string("/r"), fs::canonical(bin).string(), fs::canonical("/bin").string()})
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

// bwrap's command line read back: what it binds read-only and writable,
// the links and empty folders it makes, where it enters and what it runs.
struct BwrapLine {
  std::vector<std::string> read_only, writable, links, tmpfs;
  std::string chdir;
  std::vector<std::string> program;
  std::vector<std::string> paths;  // every path operand, sources included
};

BwrapLine read_bwrap_line(const std::vector<std::string>& argv) {
  // Options and how many operands they take; the path operands are marked.
  static const std::map<std::string, std::pair<int, bool>> arity = {
      {"--ro-bind", {2, true}},    {"--bind", {2, true}},       {"--ro-bind-try", {2, true}},
      {"--bind-try", {2, true}},   {"--dev-bind", {2, true}},   {"--symlink", {2, true}},
      {"--ro-bind-fd", {2, true}}, {"--bind-fd", {2, true}},    {"--tmpfs", {1, true}},
      {"--proc", {1, true}},       {"--dev", {1, true}},        {"--chdir", {1, true}},
      {"--dir", {1, true}},        {"--remount-ro", {1, true}}, {"--setenv", {2, false}},
      {"--unsetenv", {1, false}},  {"--uid", {1, false}},       {"--gid", {1, false}},
      {"--hostname", {1, false}},  {"--cap-drop", {1, false}},  {"--cap-add", {1, false}},
      {"--seccomp", {1, false}},   {"--info-fd", {1, false}},   {"--json-status-fd", {1, false}},
      {"--sync-fd", {1, false}},   {"--block-fd", {1, false}},  {"--perms", {1, false}},
      {"--size", {1, false}},      {"--chmod", {2, false}}};
  BwrapLine line;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& option = argv[i];
    if (option == "--") {
      line.program.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
      break;
    }
    auto found = arity.find(option);
    if (found == arity.end()) {
      EXPECT_TRUE(option.rfind("--", 0) == 0) << "not an option: " << option;
      continue;  // a flag
    }
    const auto [count, paths] = found->second;
    if (i + static_cast<size_t>(count) >= argv.size()) {
      ADD_FAILURE() << option << " lacks its operands";
      break;
    }
    const std::string& first = argv[i + 1];
    const std::string& last = argv[i + static_cast<size_t>(count)];
    if (paths) {
      // The link's own text may be relative; a descriptor is no path.
      if (option == "--symlink" || option.ends_with("-fd")) line.paths.push_back(last);
      else
        for (int k = 1; k <= count; ++k) line.paths.push_back(argv[i + static_cast<size_t>(k)]);
    }
    if (option == "--ro-bind" || option == "--ro-bind-fd") line.read_only.push_back(last);
    else if (option == "--bind" || option == "--bind-fd") line.writable.push_back(last);
    else if (option == "--symlink") line.links.push_back(last);
    else if (option == "--tmpfs") line.tmpfs.push_back(first);
    else if (option == "--chdir") line.chdir = first;
    i += static_cast<size_t>(count);
  }
  return line;
}

// bwrap's command line for the view; its folders close with it.
std::vector<std::string> command_line(const std::string& bwrap, const SandboxView& view,
                                      const std::vector<std::string>& argv) {
  ChildSpawnOptions options;
  auto command = sandboxed_command(bwrap, view, argv, options);
  EXPECT_TRUE(command.ok()) << command.error();
  return command.ok() ? command->argv : std::vector<std::string>{};
}

bool lies_within(const std::string& path, const std::string& folder) {
  return path == folder || (path.rfind(folder + "/", 0) == 0);
}

// What every command line must hold: each path absolute; nothing bound or
// made on or under a link the line made; no read-only folder that a system
// folder's bind already holds.
void expect_sound_line(const BwrapLine& line) {
  for (const auto& path : line.paths) EXPECT_EQ(path.rfind('/', 0), 0u) << "relative path: " << path;
  EXPECT_EQ(line.chdir.rfind('/', 0), 0u) << line.chdir;
  std::vector<std::string> targets = line.read_only;
  targets.insert(targets.end(), line.writable.begin(), line.writable.end());
  targets.insert(targets.end(), line.tmpfs.begin(), line.tmpfs.end());
  for (const auto& target : targets)
    for (const auto& link : line.links) EXPECT_FALSE(lies_within(target, link)) << target << " on the link " << link;
  const std::vector<std::string> system = {"/usr",   "/bin",    "/sbin", "/lib", "/lib32",
                                           "/lib64", "/libx32", "/etc",  "/opt"};
  std::vector<std::string> system_bound;
  for (const auto& path : line.read_only)
    if (std::find(system.begin(), system.end(), path) != system.end()) system_bound.push_back(path);
  for (const auto& path : line.read_only) {
    if (std::find(system.begin(), system.end(), path) != system.end()) continue;
    for (const auto& folder : system_bound) EXPECT_FALSE(lies_within(path, folder)) << path << " is in " << folder;
  }
}

bool has(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(CliSandboxArgv, EveryPathAbsoluteRealAndNeverOnALink) {
  testing::TempEnv env;
  const fs::path real_root = fs::canonical(env.root());
  fs::create_directories(real_root / "data" / "sub");
  fs::create_directories(real_root / "hidden" / "kept");
  fs::create_symlink(real_root / "data", real_root / "link");
  fs::create_symlink("hidden", real_root / "hidden-link");
  SandboxView view;
  // The system folders as a "#!" line or a package layout names them,
  // whichever layout this machine has, and paths that are no paths.
  view.read_paths = {"/bin",
                     "/lib",
                     "/sbin",
                     "/lib64",
                     "/usr/bin",
                     "/usr/lib/node_modules",
                     "/etc/ssl",
                     (real_root / "link").string(),
                     (real_root / "link" / ".." / "hidden-link").string(),
                     "data",
                     "",
                     "  ",
                     (real_root / "missing").string(),
                     "./relative"};
  view.write_paths = {(real_root / "link" / "sub").string(), "sub", (real_root / "hidden-link" / "kept").string()};
  view.hidden_paths = {(real_root / "hidden-link").string()};
  view.cwd = "data";
  const BwrapLine line = read_bwrap_line(command_line("/usr/bin/bwrap", view, {"/bin/echo", "hi"}));
  expect_sound_line(line);
  EXPECT_TRUE(has(line.read_only, (real_root / "data").string()));
  EXPECT_FALSE(has(line.read_only, (real_root / "link").string()));
  EXPECT_TRUE(has(line.read_only, (real_root / "hidden").string()));
  EXPECT_TRUE(has(line.writable, (real_root / "data" / "sub").string()));
  EXPECT_TRUE(has(line.writable, (real_root / "hidden" / "kept").string()));
  // The hidden folder, reached through a link, is hidden by its real path
  // and what the lists hold inside it is bound again over it.
  EXPECT_EQ(line.tmpfs, (std::vector<std::string>{"/tmp", (real_root / "hidden").string()}));
  EXPECT_EQ(std::count(line.writable.begin(), line.writable.end(), (real_root / "hidden" / "kept").string()), 2);
  for (const auto& path : line.paths) EXPECT_EQ(path.find("missing"), std::string::npos) << path;
  EXPECT_EQ(line.chdir, "/tmp");  // a relative folder is none
  EXPECT_EQ(line.program, (std::vector<std::string>{"/bin/echo", "hi"}));

  view.cwd = (real_root / "link" / "sub").string();
  EXPECT_EQ(read_bwrap_line(command_line("/usr/bin/bwrap", view, {"true"})).chdir,
            (real_root / "data" / "sub").string());
}

// Beneath a held root each folder is opened with no link on the way and
// bound from that descriptor: one through a link is left out (a working
// folder through one fails the line), and a folder exchanged for a link
// after the line was made is still the one the run gets.
TEST(CliSandboxArgv, FoldersBeneathAHeldRootAreBoundFromTheirDescriptors) {
  testing::TempEnv env;
  const fs::path root = fs::canonical(env.root()) / "ws";
  const fs::path elsewhere = fs::canonical(env.root()) / "elsewhere";
  fs::create_directories(root / "sub");
  fs::create_directories(root / "real");
  fs::create_directories(elsewhere / "deep");
  fs::create_directory_symlink(elsewhere, root / "out");
  fs::create_directory_symlink(root / "real", root / "inner");
  auto held = HeldFolder::open_real(root);
  ASSERT_TRUE(held.ok()) << held.error();
  SandboxView view;
  view.held_roots = {*held};
  struct Case {
    fs::path given;
    std::string bound;  // where it is bound; empty: left out
  };
  const Case cases[] = {
      {root / "sub", (root / "sub").string()},
      {root / "sub" / ".." / "real", (root / "real").string()},
      {root / "out", ""},
      {root / "out" / "deep", ""},
      {root / "inner", ""},
  };
  for (const Case& c : cases) view.write_paths.push_back(c.given.string());
  view.cwd = (root / "sub").string();
  const BwrapLine line = read_bwrap_line(command_line("/usr/bin/bwrap", view, {"true"}));
  expect_sound_line(line);
  for (const Case& c : cases) {
    if (!c.bound.empty()) {
      EXPECT_TRUE(has(line.writable, c.bound)) << c.given;
    }
  }
  for (const auto& path : line.writable) {
    EXPECT_FALSE(lies_within(path, elsewhere.string())) << path;
    EXPECT_FALSE(lies_within(path, (root / "out").string()) || lies_within(path, (root / "inner").string())) << path;
  }
  EXPECT_EQ(line.chdir, (root / "sub").string());
  for (const fs::path& cwd : {root / "out", root / "out" / "deep", root / "missing"}) {
    view.cwd = cwd.string();
    ChildSpawnOptions options;
    auto refused = sandboxed_command("/usr/bin/bwrap", view, {"true"}, options);
    ASSERT_FALSE(refused.ok()) << cwd;
    EXPECT_EQ(refused.error().rfind("工作目录无法打开: ", 0), 0u) << refused.error();
    EXPECT_TRUE(options.passed_fds.empty());
  }

  auto bwrap = bwrap_program();
  ASSERT_TRUE(bwrap.ok()) << bwrap.error();
  view.write_paths = {(root / "sub").string()};
  view.cwd = (root / "sub").string();
  ChildProcessRequest request;
  auto command = sandboxed_command(*bwrap, view, {"/bin/sh", "-c", "pwd; touch made"}, request.spawn_options);
  ASSERT_TRUE(command.ok()) << command.error();
  request.argv = command->argv;
  request.time_limit = std::chrono::seconds(30);
  fs::rename(root / "sub", root / "moved");
  fs::create_directory_symlink(elsewhere, root / "sub");
  auto ran = run_child_process(request);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->stderr_bytes, "");
  EXPECT_EQ(ran->stdout_bytes, (root / "sub").string() + "\n");
  EXPECT_TRUE(fs::exists(root / "moved" / "made"));
  EXPECT_FALSE(fs::exists(elsewhere / "made"));
}

// What "#!/bin/sh" and package layouts add runs on either layout: the run
// that bwrap refused where /bin is a link ("Can't mount on symlink
// destination /bin").
TEST(CliSandboxArgv, SystemFoldersAsReadPathsRunOnThisLayout) {
  auto bwrap = bwrap_program();
  ASSERT_TRUE(bwrap.ok()) << bwrap.error();
  SandboxView view;
  view.read_paths = {"/bin", "/sbin", "/lib", "/lib64", "/usr/lib", "/lib/node_modules"};
  ChildProcessRequest request;
  auto command =
      sandboxed_command(*bwrap, view, {"/bin/sh", "-c", "/bin/echo hi && test -x /bin/sh && /usr/bin/env true"},
                        request.spawn_options);
  ASSERT_TRUE(command.ok()) << command.error();
  request.argv = command->argv;
  request.time_limit = std::chrono::seconds(30);
  auto ran = run_child_process(request);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->stderr_bytes, "");
  EXPECT_EQ(ran->stdout_bytes, "hi\n");
  EXPECT_TRUE(ran->success());
  expect_sound_line(read_bwrap_line(request.argv));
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

// A kept folder stays read-only under the writable folder that holds it,
// and so does a writable folder listed inside it; the folders between them
// cannot be moved aside (to put another kept folder in its place); its
// neighbours stay writable, and one that no writable folder reaches is not
// shown.
TEST_F(CliConfinement, KeptFoldersAreReadOnlyWhateverWritableFolderHoldsThem) {
  const fs::path space = work / "spaces" / "one";
  const fs::path kept = space / ".zarvo";
  fs::create_directories(kept / "media-runtime");
  testing::write_file(kept / "media-runtime" / "jobs.sqlite", "jobs");
  const fs::path apart = env.root() / "apart" / ".zarvo";
  fs::create_directories(apart);
  SandboxView v = view();
  v.write_paths.push_back((kept / "media-runtime").string());
  v.read_only_paths = {kept.string(), apart.string()};
  const std::string jobs = (kept / "media-runtime" / "jobs.sqlite").string();
  EXPECT_EQ(run("cat " + jobs, v).second, "jobs");
  for (const std::string& change :
       std::vector<std::string>{"echo forged >> " + jobs, "echo x > " + (kept / "planted").string(),
                                "ls " + apart.string(), "mv spaces moved", "mv spaces/one spaces/moved",
                                "rm -rf spaces/one"}) {
    SCOPED_TRACE(change);
    EXPECT_NE(run(change, v).first, 0);
  }
  EXPECT_EQ(run("echo made > beside.txt && echo made > spaces/one/beside.txt", v).first, 0);
  EXPECT_EQ(testing::read_file(kept / "media-runtime" / "jobs.sqlite"), "jobs");
  EXPECT_FALSE(fs::exists(kept / "planted"));
  EXPECT_TRUE(fs::exists(work / "beside.txt"));
  EXPECT_TRUE(fs::exists(space / "beside.txt"));
}

// The app's lock in a kept folder is an empty file to the run: the run
// never holds the lock itself, so the app can take it again once it let go.
TEST_F(CliConfinement, TheAppsLockInAKeptFolderIsNeverTheRuns) {
  const fs::path kept = work / ".zarvo";
  const fs::path lock = kept / "zarvo.lock";
  testing::write_file(lock, "4242\n");
  const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  SandboxView v = view();
  v.read_only_paths = {kept.string()};
  v.masked_files = {lock.string(), (kept / "missing.lock").string(), (work / "beside.lock").string()};
  EXPECT_EQ(run("cat " + lock.string(), v), (std::pair<std::optional<int>, std::string>{0, ""}));
  EXPECT_EQ(run("exec 9<" + lock.string() + "; flock -n 9 || exit 7", v).first, 0);
  ::close(held);
  EXPECT_EQ(testing::read_file(lock), "4242\n");
}

TEST_F(CliConfinement, AJobFolderTheAppMadeInAKeptFolderStaysWritable) {
  const fs::path kept = work / ".zarvo";
  const fs::path job = kept / "media-transcripts" / "job-1";
  fs::create_directories(job);
  const fs::path outside_job = env.root() / "elsewhere";
  fs::create_directories(outside_job);
  SandboxView v = view();
  v.read_only_paths = {kept.string()};
  v.writable_in_kept = {job.string(), outside_job.string()};
  EXPECT_EQ(run("echo wav > " + (job / "audio.wav").string(), v).first, 0);
  EXPECT_EQ(testing::read_file(job / "audio.wav"), "wav\n");
  // Only the named folder: its siblings and a folder no writable one holds
  // stay as they were.
  EXPECT_NE(run("echo x > " + (kept / "media-transcripts" / "planted").string(), v).first, 0);
  EXPECT_NE(run("echo x > " + (outside_job / "planted").string(), v).first, 0);
  EXPECT_FALSE(fs::exists(kept / "media-transcripts" / "planted"));
  EXPECT_FALSE(fs::exists(outside_job / "planted"));
}

// A link its person trusted at an app folder of the workspace leads in the
// run where it leads for the app, as writable as the workspace is there;
// once another folder is at the target's path, or another link at the
// link's, it leads nowhere in the run.
TEST_F(CliConfinement, ATrustedLinkLeadsToItsFolderWhileItIsTheOneTrusted) {
  const fs::path real_work = fs::canonical(work);
  const fs::path target = fs::canonical(env.root()) / "Dropbox" / "manuscripts";
  testing::write_file(target / "x.md", "第一章\n");
  fs::create_directory_symlink(target, real_work / "manuscripts");
  auto held = HeldFolder::open_real(real_work);
  ASSERT_TRUE(held.ok()) << held.error();
  auto judged = judge_folder_link(held->fd(), held->path(), "manuscripts", {});
  ASSERT_TRUE(judged.ok()) << judged.error();
  auto trust = std::make_shared<FolderLinkTrust>();
  trust->links = {*judged};
  SandboxView v = view();
  v.cwd = real_work.string();
  v.read_paths = {real_work.string()};
  v.write_paths = {real_work.string()};
  v.held_roots = {*held};
  v.trusted_links = trust;
  EXPECT_EQ(run("cat manuscripts/x.md", v).second, "第一章\n");
  EXPECT_EQ(run("echo 二 > manuscripts/y.md", v).first, 0);
  EXPECT_EQ(testing::read_file(target / "y.md"), "二\n");
  // A workspace the run only reads shows the folder read-only.
  SandboxView reading = v;
  reading.write_paths.clear();
  EXPECT_EQ(run("cat manuscripts/x.md", reading).second, "第一章\n");
  EXPECT_NE(run("echo 三 > manuscripts/z.md", reading).first, 0);
  EXPECT_FALSE(fs::exists(target / "z.md"));

  const fs::path moved = target.parent_path() / "moved";
  fs::rename(target, moved);
  testing::write_file(target / "x.md", "planted\n");
  EXPECT_EQ(run("cat manuscripts/x.md || exit 9", v), (std::pair<std::optional<int>, std::string>{9, ""}));
  EXPECT_NE(run("echo 四 > manuscripts/w.md", v).first, 0);
  EXPECT_FALSE(fs::exists(target / "w.md"));
  fs::remove_all(target);
  fs::rename(moved, target);
  EXPECT_EQ(run("cat manuscripts/x.md", v).second, "第一章\n");
  // A new link to the same place, put over the old one, is not the link
  // trusted.
  fs::create_directory_symlink(target, real_work / "manuscripts.new");
  fs::rename(real_work / "manuscripts.new", real_work / "manuscripts");
  EXPECT_EQ(run("cat manuscripts/x.md || exit 9", v), (std::pair<std::optional<int>, std::string>{9, ""}));
}

TEST_F(CliConfinement, LoopbackListenerOnlyWithNetwork) {
  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("reached", "text/plain"); });
  std::thread thread;
  const int port = testing::serve_on_loopback(server, thread);
  // bash's /dev/tcp needs no client program.
  const std::string probe = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
                            " || exit 9; printf 'GET / HTTP/1.0\\r\\n\\r\\n' >&3; cat <&3";
  auto bash = [&](std::optional<SandboxView> v) { return run("/bin/bash -c \"" + probe + "\"", std::move(v)); };
  EXPECT_EQ(bash(view(false)).first, 9);
  EXPECT_NE(bash(view(true)).second.find("reached"), std::string::npos);
  EXPECT_NE(bash(std::nullopt).second.find("reached"), std::string::npos);
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace zarvo
