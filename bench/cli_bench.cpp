// `cli_execute` of /bin/true in the foreground with nothing to approve (the
// environment ensured, the host shell read, the policy, the records, the
// confined launch, logs and events) against its two unavoidable parts in
// the same run: one host-shell read and one sandboxed /bin/true. And the
// channel "cli-runtime:execute" of `printf hello` against a bare bwrap of
// the same command with the same binds, started as a child here.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/host_shell_env.h"
#include "commands/channel_table.h"
#include "core/paths.h"
#include "commands/family_routers.h"
#include "helpers/child_process.h"
#include "helpers/sandboxed_child.h"

namespace {

using namespace zarvo;
namespace fs = std::filesystem;

struct CliHome {
  CliHome() {
    std::string pattern = (fs::temp_directory_path() / "zarvo-cli-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    fs::create_directories(root / "work");
    state = make_app_state(root / "zarvo-state.json", std::make_unique<AppStore>(), root / "workspace");
  }
  ~CliHome() {
    state.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::unique_ptr<AppState> state;
};

CliHome& home() {
  static CliHome once;
  return once;
}

void BM_CliExecuteTrue(benchmark::State& run) {
  CliExecuteRequest request;
  request.argv = {"/bin/true"};
  request.cwd = (home().root / "work").string();
  for (auto _ : run) {
    auto record = cli_execute(*home().state, request);
    if (!record.ok() || record->status != CliExecutionStatus::kCompleted) run.SkipWithError("cli_execute failed");
  }
}
BENCHMARK(BM_CliExecuteTrue)->Unit(benchmark::kMillisecond);

void BM_HostShellReadPlusSandboxedTrue(benchmark::State& run) {
  home();
  const std::string bwrap = bwrap_program().value();
  SandboxView view;
  view.cwd = "/tmp";
  for (auto _ : run) {
    benchmark::DoNotOptimize(read_host_shell_env());
    ChildProcessRequest request;
    request.argv = sandboxed_argv(bwrap, view, {"/bin/true"});
    auto ran = run_child_process(request);
    if (!ran.ok() || !ran->success()) run.SkipWithError("sandboxed /bin/true failed");
  }
}
BENCHMARK(BM_HostShellReadPlusSandboxedTrue)->Unit(benchmark::kMillisecond);

Json printf_payload() {
  return Json{{"argv", {"printf", "hello"}}, {"cwd", (home().root / "work").string()}};
}

std::optional<Json> execute_printf() {
  ChannelOutcome outcome =
      route_family(kCliRuntimeFamily, *home().state, "cli-runtime:execute", printf_payload(), ChannelCaller::Window);
  auto* done = std::get_if<ChannelDone>(&outcome);
  if (!done || done->value.value("stdoutTail", "") != "hello") return std::nullopt;
  return done->value;
}

void BM_ChannelExecutePrintf(benchmark::State& run) {
  for (auto _ : run)
    if (!execute_printf()) run.SkipWithError("cli-runtime:execute failed");
}
BENCHMARK(BM_ChannelExecutePrintf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same channel with 10, 1,000 and 10,000 finished executions kept in
// the store: the goal is flat (CPU and real time).
void BM_ChannelExecutePrintfKept(benchmark::State& run) {
  const size_t kept = static_cast<size_t>(run.range(0));
  (void)change_store(*home().state, [&](AppStore& store) {
    auto& list = store_list<CliExecutionRecord>(store);
    list.clear();
    for (size_t i = 0; i < kept; ++i) {
      CliExecutionRecord r;
      r.id = "cli-exec-1" + std::string(6 - std::min<size_t>(6, std::to_string(i).size()), '0') + std::to_string(i);
      r.status = CliExecutionStatus::kCompleted;
      r.session_id = "session-bench";
      r.environment_id = "env-bench";
      r.command = {"printf", "hello"};
      r.cwd = (home().root / "work").string();
      r.exit_code = 0;
      r.started_at = r.finished_at = 1700000000000 + static_cast<int64_t>(i);
      list.push_back(std::move(r));
    }
    return 0;
  });
  for (auto _ : run)
    if (!execute_printf()) run.SkipWithError("cli-runtime:execute failed");
}
BENCHMARK(BM_ChannelExecutePrintfKept)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The binds of one run as its record states them, and the program its
// sandbox ran (printf found on the run's PATH).
void BM_BareBwrapPrintfSameBinds(benchmark::State& run) {
  auto first = execute_printf();
  if (!first) return run.SkipWithError("cli-runtime:execute failed");
  const Json& sandbox = (*first)["metadata"]["sandbox"];
  SandboxView view;
  view.read_paths = sandbox["allowReadPaths"].get<std::vector<std::string>>();
  view.write_paths = sandbox["allowWritePaths"].get<std::vector<std::string>>();
  view.cwd = (*first)["cwd"].get<std::string>();
  view.hidden_paths = {app_data_dir().string()};
  const std::string bwrap = bwrap_program().value();
  const std::vector<std::string> argv = sandboxed_argv(bwrap, view, {"printf", "hello"});
  for (auto _ : run) {
    ChildProcessRequest request;
    request.argv = argv;
    auto ran = run_child_process(request);
    if (!ran.ok() || !ran->success() || ran->stdout_bytes != "hello") run.SkipWithError("bare bwrap failed");
  }
}
BENCHMARK(BM_BareBwrapPrintfSameBinds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostShellRead(benchmark::State& run) {
  for (auto _ : run) benchmark::DoNotOptimize(read_host_shell_env());
}
BENCHMARK(BM_HostShellRead)->Unit(benchmark::kMillisecond);

}  // namespace
