// Executions with real children: foreground logs and events, exit codes, a
// background run's event order and single completion, a character split
// across reads, cancel of a whole process tree, the foreground bound, an
// escalation that starts nothing and leaves no logs nor control group,
// confinement of the store file, a run's refresh of its environment, its
// record stored while it runs, and the start-up step for runs an earlier
// program left "running".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app_state/store_access.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_store.h"
#include "support/cli_executions.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using CliExecutions = testing::CliExecutionsTest;

bool process_with_argument_exists(const std::string& argument) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string cmdline = testing::read_file(entry.path() / "cmdline");
    if (cmdline.find(argument) != std::string::npos && cmdline.rfind("sleep", 0) == 0) return true;
  }
  return false;
}

TEST_F(CliExecutions, ForegroundLogsAndEvents) {
  auto record = cli_execute(*state, request({"printf", "line one\\nline two"}));
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(record->status, CliExecutionStatus::kCompleted);
  EXPECT_EQ(record->exit_code, 0);
  EXPECT_EQ(record->cwd, work.string());
  EXPECT_EQ(record->id.rfind("cli-exec-", 0), 0u);
  EXPECT_EQ(testing::read_file(*record->stdout_path), "line one\nline two");
  EXPECT_EQ(fs::path(*record->stdout_path).parent_path(), env.app_data() / "cli-runtime" / "logs");
  struct stat st {};
  ASSERT_EQ(::stat(record->stdout_path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(record->metadata["sandbox"]["backend"], "bwrap");
  EXPECT_EQ(record->metadata["hostShell"]["path"], "/bin/sh");

  auto events = events_of(record->id);
  std::vector<std::string> types;
  for (const auto& [type, payload] : events) types.push_back(type);
  EXPECT_EQ(types, (std::vector<std::string>{"runtime:cli-execution-started", "runtime:cli-execution-log",
                                             "runtime:cli-execution-log", "runtime:cli-execution-status"}));
  EXPECT_EQ(events[1].second["content"], "line one\n");
  EXPECT_EQ(events[2].second["content"], "line two");
  EXPECT_EQ(events[3].second["reason"], "process exited successfully");
  EXPECT_EQ(events[3].second["exitCode"], 0);

  auto failed = cli_execute(*state, request({"sh", "-c", "echo bad >&2; exit 3"})).value();
  EXPECT_EQ(failed.status, CliExecutionStatus::kFailed);
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(testing::read_file(*failed.stderr_path), "bad\n");
  EXPECT_EQ(events_of(failed.id).back().second["reason"], "process exited with non-zero status");

  CliExecuteRequest blank = request({"true"});
  blank.session_id = "   ";
  blank.cwd = "  ";
  auto defaulted = cli_execute(*state, blank).value();
  EXPECT_EQ(defaulted.session_id, "cli-runtime");
  EXPECT_EQ(defaulted.environment_id, "cli-env-app-global");
  EXPECT_EQ(cli_execute(*state, request({})).error(), "cli execute requires at least one argv token");
}

TEST_F(CliExecutions, ConfinedRunsCannotReadTheStore) {
  const std::string store = state->store_path.string();
  auto confined = cli_execute(*state, request({"cat", store})).value();
  EXPECT_EQ(confined.status, CliExecutionStatus::kFailed);
  EXPECT_EQ(testing::read_file(*confined.stdout_path), "");
  CliExecuteRequest open = request({"cat", store});
  open.execution_mode = CliExecutionMode::kUnrestricted;
  auto unrestricted = cli_execute(*state, open).value();
  EXPECT_EQ(unrestricted.status, CliExecutionStatus::kCompleted);
  EXPECT_EQ(unrestricted.metadata["sandbox"]["backend"], "none");
  EXPECT_FALSE(testing::read_file(*unrestricted.stdout_path).empty());
}

TEST_F(CliExecutions, BackgroundRunEndsAfterItsLastLogEvents) {
  // 4,095 bytes, then a two-byte character across the read boundary.
  std::string text(4095, 'a');
  text += "\xC3\xA9 tail\n";
  testing::write_file(work / "data.txt", text);
  CliExecuteRequest r = request({"sh", "-c", "cat data.txt; sleep 0.2; echo err >&2"});
  r.use_pty = true;
  auto record = cli_execute(*state, r).value();
  EXPECT_EQ(record.status, CliExecutionStatus::kRunning);
  auto done = wait_finished(record.id);
  EXPECT_EQ(done.status, CliExecutionStatus::kCompleted);
  EXPECT_EQ(testing::read_file(*done.stdout_path), text);

  auto events = events_once_told_finished(record.id);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].first, "runtime:cli-execution-started");
  EXPECT_EQ(events[1].first, "runtime:cli-execution-status");
  EXPECT_EQ(events[1].second["reason"], "process running in background");
  EXPECT_EQ(events.back().first, "runtime:cli-execution-status");
  EXPECT_EQ(events.back().second["reason"], "process exited successfully");
  std::string logged;
  bool stderr_seen = false;
  for (size_t i = 2; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i].first, "runtime:cli-execution-log");
    if (events[i].second["stream"] == "stdout") logged += events[i].second["content"].get<std::string>();
    else stderr_seen = true;
  }
  EXPECT_TRUE(stderr_seen);
  EXPECT_NE(logged.find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD where the character was split
}

TEST_F(CliExecutions, LogsAndEventsStopAtTheirCaps) {
  CliExecuteRequest r = request({"sh", "-c", "head -c 300000000 /dev/zero | tr '\\0' a; echo done >&2"});
  r.use_pty = true;
  auto record = cli_execute(*state, r).value();
  auto done = wait_finished(record.id);
  EXPECT_EQ(done.status, CliExecutionStatus::kCompleted);
  EXPECT_EQ(fs::file_size(*done.stdout_path), 256ull * 1024 * 1024);
  EXPECT_EQ(done.metadata["stdoutTruncated"], true);
  EXPECT_FALSE(done.metadata.contains("stderrTruncated"));
  EXPECT_EQ(testing::read_file(*done.stderr_path), "done\n");
  size_t sent = 0;
  for (const auto& [type, payload] : events_of(record.id))
    if (type == "runtime:cli-execution-log" && payload["stream"] == "stdout")
      sent += payload["content"].get<std::string>().size();
  EXPECT_EQ(sent, 4u * 1024 * 1024);
}

// More than a pipe holds on each stream, standard error first: a
// foreground run's streams are read together while it runs, whole.
TEST_F(CliExecutions, ForegroundStreamsPastAPipeAreReadWhole) {
  auto record = cli_execute(*state, request({"sh", "-c",
                                             "head -c 1048576 /dev/zero | tr '\\0' e >&2; "
                                             "head -c 1048576 /dev/zero | tr '\\0' o"}))
                    .value();
  EXPECT_EQ(record.status, CliExecutionStatus::kCompleted);
  EXPECT_EQ(fs::file_size(*record.stdout_path), 1048576u);
  EXPECT_EQ(fs::file_size(*record.stderr_path), 1048576u);
  EXPECT_EQ(testing::read_file(*record.stdout_path).find_first_not_of('o'), std::string::npos);
  size_t out = 0, err = 0;
  bool err_seen = false, out_after_err = false;
  for (const auto& [type, payload] : events_of(record.id)) {
    if (type != "runtime:cli-execution-log") continue;
    const size_t size = payload["content"].get<std::string>().size();
    if (payload["stream"] == "stdout") {
      out += size;
      out_after_err = out_after_err || err_seen;
    } else {
      err += size;
      err_seen = true;
    }
  }
  EXPECT_EQ(out, 1048576u);
  EXPECT_EQ(err, 1048576u);
  EXPECT_FALSE(out_after_err);  // every stdout piece, then every stderr piece
}

TEST_F(CliExecutions, TwoPollsOneCompletion) {
  CliExecuteRequest r = request({"sh", "-c", "exit 0"});
  r.use_pty = true;
  auto record = cli_execute(*state, r).value();
  std::atomic<int> completions{0};
  std::atomic<bool> finished{false};
  std::vector<std::thread> pollers;
  for (int i = 0; i < 2; ++i)
    pollers.emplace_back([&] {
      for (int n = 0; n < 1000 && !finished; ++n) {
        auto polled = poll_cli_execution(*state, record.id);
        if (polled.ok() && *polled) ++completions;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (list_active_cli_executions().value() == 0) finished = true;
      }
    });
  for (auto& t : pollers) t.join();
  wait_finished(record.id);
  EXPECT_LE(completions.load(), 1);
  size_t status_events = 0;
  for (const auto& [type, payload] : events_once_told_finished(record.id))
    if (type == "runtime:cli-execution-status" && payload["reason"] == "process exited successfully") ++status_events;
  EXPECT_EQ(status_events, 1u);
}

TEST_F(CliExecutions, CancelEndsTheWholeTree) {
  for (auto mode : {CliExecutionMode::kHostCompatible, CliExecutionMode::kUnrestricted}) {
    const std::string tag = mode == CliExecutionMode::kUnrestricted ? "1001.5" : "1002.5";
    CliExecuteRequest r = request({"sh", "-c", "sleep " + tag + " & sleep " + tag + "1; wait"});
    r.use_pty = true;
    r.execution_mode = mode;
    auto record = cli_execute(*state, r).value();
    for (int i = 0; i < 500 && !process_with_argument_exists(tag + "1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(process_with_argument_exists(tag));
    auto cancelled = cancel_cli_execution(*state, record.id).value();
    EXPECT_EQ(cancelled.status, CliExecutionStatus::kCancelled);
    auto done = wait_finished(record.id);
    EXPECT_EQ(done.status, CliExecutionStatus::kCancelled);
    for (int i = 0; i < 500 && (process_with_argument_exists(tag) || process_with_argument_exists(tag + "1")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(process_with_argument_exists(tag));
    EXPECT_FALSE(process_with_argument_exists(tag + "1"));
    EXPECT_EQ(cancel_cli_execution(*state, record.id).value().status, CliExecutionStatus::kCancelled);
  }
  EXPECT_EQ(cancel_cli_execution(*state, "cli-exec-none").error(), "cli execution not found: cli-exec-none");
}

TEST_F(CliExecutions, TheBoundTurnsASleepingRunIntoABackgroundOne) {
  auto record =
      cli_execute(*state, request({"sh", "-c", "echo early; sleep 1; echo late"}), std::chrono::milliseconds(300))
          .value();
  EXPECT_EQ(record.status, CliExecutionStatus::kRunning);
  auto done = wait_finished(record.id);
  EXPECT_EQ(done.status, CliExecutionStatus::kCompleted);
  std::string logged;
  for (const auto& [type, payload] : events_of(record.id))
    if (type == "runtime:cli-execution-log") logged += payload["content"].get<std::string>();
  EXPECT_EQ(logged, "early\nlate\n");
}

TEST_F(CliExecutions, AnEscalationStartsNothing) {
  auto record = cli_execute(*state, request({"sh", "-c", "touch started", "https://example.test"})).value();
  EXPECT_EQ(record.status, CliExecutionStatus::kAwaitingEscalation);
  EXPECT_TRUE(record.started_at);
  EXPECT_FALSE(fs::exists(work / "started"));
  EXPECT_TRUE(record.metadata["escalationId"].is_string());
  std::vector<std::string> types;
  for (const auto& [type, payload] : events_of(record.id)) types.push_back(type);
  EXPECT_EQ(types, (std::vector<std::string>{"runtime:cli-execution-started", "runtime:cli-execution-status",
                                             "runtime:cli-escalation-requested"}));
  EXPECT_EQ(events_of(record.id)[1].second["reason"], "cli escalation required before command can continue");
  EXPECT_EQ(cancel_cli_execution(*state, record.id).value().status, CliExecutionStatus::kCancelled);
}

// The control-group leaves this program holds ("zarvo-<pid>-<n>" below its
// own groups, in every cgroup hierarchy mounted here).
std::vector<std::string> own_run_group_leaves() {
  std::vector<std::string> paths;
  std::istringstream groups(testing::read_file("/proc/self/cgroup"));
  for (std::string line; std::getline(groups, line);) {
    const size_t second = line.find(':', line.find(':') + 1);
    if (second != std::string::npos) paths.push_back(line.substr(second + 1));
  }
  const std::string prefix = "zarvo-" + std::to_string(::getpid()) + "-";
  std::vector<std::string> leaves;
  std::istringstream mounts(testing::read_file("/proc/self/mountinfo"));
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    fields >> id >> parent >> device >> root >> mount_point;
    if (line.find(" - cgroup") == std::string::npos) continue;
    for (const auto& path : paths) {
      if (path.rfind(root, 0) != 0) continue;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(mount_point + "/" + path.substr(root.size()), ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) leaves.push_back(entry.path().string());
    }
  }
  return leaves;
}

bool no_run_group_leaves() {
  for (int i = 0; i < 500 && !own_run_group_leaves().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return own_run_group_leaves().empty();
}

// What a run makes before its policy is known (its log files, its control
// group) goes again when the policy holds it for an escalation; a run that
// starts keeps its logs, and its group goes with its end.
TEST_F(CliExecutions, AHeldRunLeavesNoLogsNorGroup) {
  ASSERT_TRUE(no_run_group_leaves());
  auto held = cli_execute(*state, request({"sh", "-c", "touch started", "https://example.test"})).value();
  ASSERT_EQ(held.status, CliExecutionStatus::kAwaitingEscalation);
  ASSERT_TRUE(held.stdout_path && held.stderr_path);
  EXPECT_FALSE(fs::exists(*held.stdout_path));
  EXPECT_FALSE(fs::exists(*held.stderr_path));
  EXPECT_TRUE(fs::is_directory(fs::path(*held.stdout_path).parent_path()));
  EXPECT_TRUE(own_run_group_leaves().empty());

  auto ran = cli_execute(*state, request({"printf", "ran"})).value();
  EXPECT_EQ(ran.status, CliExecutionStatus::kCompleted);
  EXPECT_EQ(testing::read_file(*ran.stdout_path), "ran");
  EXPECT_TRUE(fs::exists(*ran.stderr_path));
  EXPECT_TRUE(no_run_group_leaves());
}

// A run refreshes the runtimes of the stored environment it runs in (here a
// "uv" put into the environment's own "bin"), whether the command starts or
// is held for an escalation, and keeps what else the environment holds.
TEST_F(CliExecutions, ARunRefreshesItsStoredEnvironment) {
  auto first = cli_execute(*state, request({"true"})).value();
  auto before = find_cli_environment(*state, first.environment_id).value();
  ASSERT_TRUE(before);
  const fs::path uv = fs::path(before->root_path) / "bin" / "uv";
  ASSERT_NE(before->runtimes.uv, uv.string());
  testing::write_file(uv, "#!/bin/sh\n");
  fs::permissions(uv, fs::perms::owner_all);

  auto ran = cli_execute(*state, request({"true"})).value();
  EXPECT_EQ(ran.status, CliExecutionStatus::kCompleted);
  auto after_run = find_cli_environment(*state, first.environment_id).value();
  ASSERT_TRUE(after_run);
  EXPECT_EQ(after_run->runtimes.uv, uv.string());
  EXPECT_EQ(after_run->created_at, before->created_at);
  EXPECT_EQ(after_run->metadata, before->metadata);

  fs::remove(uv);
  auto held = cli_execute(*state, request({"sh", "-c", "true", "https://example.test"})).value();
  EXPECT_EQ(held.status, CliExecutionStatus::kAwaitingEscalation);
  auto after_hold = find_cli_environment(*state, first.environment_id).value();
  ASSERT_TRUE(after_hold);
  EXPECT_NE(after_hold->runtimes.uv, uv.string());
  EXPECT_EQ(after_hold->created_at, before->created_at);
}

// The child starts before its record is put; the record, with what it says
// of the run's sandbox and variables, is stored "running" and its start
// told while the child still runs (here until the test sees that record).
TEST_F(CliExecutions, ARunsRecordIsStoredWhileItRuns) {
  auto running = [&]() -> std::optional<CliExecutionRecord> {
    auto found = with_store(*state, [](const AppStore& store) {
      for (const auto& record : store_list<CliExecutionRecord>(store))
        if (record.status == CliExecutionStatus::kRunning) return std::optional<CliExecutionRecord>(record);
      return std::optional<CliExecutionRecord>();
    });
    return found.ok() ? *found : std::nullopt;
  };
  std::optional<Result<CliExecutionRecord>> ran;
  std::thread run([&] {
    ran.emplace(cli_execute(*state, request({"sh", "-c", "while [ ! -e go ]; do sleep 0.01; done"})));
  });
  // The record is stored, then its start told: both are waited for while
  // the child still runs.
  std::optional<CliExecutionRecord> seen;
  std::vector<std::pair<std::string, Json>> told;
  for (int i = 0; i < 6000 && (!seen || told.empty()); ++i) {
    if (!seen) seen = running();
    if (seen) told = events_of(seen->id);
    if (!seen || told.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  testing::write_file(work / "go", "");
  run.join();
  ASSERT_TRUE(seen) << "no running record while the run went on";
  EXPECT_EQ(seen->metadata["sandbox"]["backend"], "bwrap");
  EXPECT_EQ(seen->metadata["hostShell"]["path"], "/bin/sh");
  EXPECT_TRUE(seen->metadata["effectiveEnvironment"].is_object());
  EXPECT_TRUE(seen->metadata["droppedVariableNames"].is_array());
  EXPECT_TRUE(seen->started_at);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front().first, "runtime:cli-execution-started");
  ASSERT_TRUE(ran && ran->ok()) << (ran ? ran->error() : "no answer");
  EXPECT_EQ((*ran)->id, seen->id);
  EXPECT_EQ((*ran)->status, CliExecutionStatus::kCompleted);
  EXPECT_EQ((*ran)->metadata["sandbox"], seen->metadata["sandbox"]);
  EXPECT_EQ((*ran)->started_at, seen->started_at);
}

TEST_F(CliExecutions, StartUpFailsRunsLeftRunning) {
  CliExecutionRecord left;
  left.id = "cli-exec-1";
  left.status = CliExecutionStatus::kRunning;
  ASSERT_TRUE(store_cli_execution(*state, left).ok());
  ASSERT_TRUE(fail_interrupted_cli_executions(*state).ok());
  auto record = find_cli_execution(*state, "cli-exec-1").value();
  EXPECT_EQ(record->status, CliExecutionStatus::kFailed);
  EXPECT_TRUE(record->finished_at);
}

}  // namespace
}  // namespace zarvo
