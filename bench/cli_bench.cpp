// `cli_execute` of /bin/true in the foreground with nothing to approve (the
// environment ensured, the host shell read, the policy, the records, the
// confined launch, logs and events) against its two unavoidable parts in
// the same run: one host-shell read and one sandboxed /bin/true. And the
// channel "cli-runtime:execute" of `printf hello` against a bare bwrap of
// the same command with the same binds, started as a child here; that
// channel alternated in one run with its reference (one host-shell read,
// then the bare bwrap), reporting both medians and their ratio; and the
// channel with 10 and with 10,000 finished executions kept, alternated in
// one run over two stores, reporting the medians of the reply's time and of
// the process's CPU time (every thread's) over each and their ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "bench_figures.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/host_shell_env.h"
#include "cli_runtime/sandbox_read_paths.h"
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
    auto command = sandboxed_command(bwrap, view, {"/bin/true"}, request.spawn_options);
    if (!command.ok()) {
      run.SkipWithError(command.error().c_str());
      break;
    }
    request.argv = command->argv;
    auto ran = run_child_process(request);
    if (!ran.ok() || !ran->success()) run.SkipWithError("sandboxed /bin/true failed");
  }
}
BENCHMARK(BM_HostShellReadPlusSandboxedTrue)->Unit(benchmark::kMillisecond);

Json printf_payload() { return Json{{"argv", {"printf", "hello"}}, {"cwd", (home().root / "work").string()}}; }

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
// The state's executions replaced by `kept` finished ones.
void plant_kept_executions(AppState& state, size_t kept) {
  (void)change_store(state, [&](AppStore& store) {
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
}

void BM_ChannelExecutePrintfKept(benchmark::State& run) {
  plant_kept_executions(*home().state, static_cast<size_t>(run.range(0)));
  for (auto _ : run)
    if (!execute_printf()) run.SkipWithError("cli-runtime:execute failed");
}
BENCHMARK(BM_ChannelExecutePrintfKept)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare bwrap of `printf hello` with the binds of one run as its record
// states them, and the program its sandbox ran (printf found on the run's
// PATH).
std::optional<SandboxView> bare_bwrap_view() {
  auto first = execute_printf();
  if (!first) return std::nullopt;
  const Json& sandbox = (*first)["metadata"]["sandbox"];
  SandboxView view;
  view.read_paths = sandbox["allowReadPaths"].get<std::vector<std::string>>();
  view.write_paths = sandbox["allowWritePaths"].get<std::vector<std::string>>();
  view.cwd = (*first)["cwd"].get<std::string>();
  view.hidden_paths = {app_data_dir().string()};
  return view;
}

// One bare run of printf in `view`: its folders opened and bound from their
// descriptors, as every run's are.
bool run_bare_printf(const std::string& bwrap, const SandboxView& view) {
  ChildProcessRequest request;
  auto command = sandboxed_command(bwrap, view, {"printf", "hello"}, request.spawn_options);
  if (!command.ok()) return false;
  request.argv = command->argv;
  auto ran = run_child_process(request);
  return ran.ok() && ran->success() && ran->stdout_bytes == "hello";
}

void BM_BareBwrapPrintfSameBinds(benchmark::State& run) {
  const auto view = bare_bwrap_view();
  if (!view) return run.SkipWithError("cli-runtime:execute failed");
  const std::string bwrap = bwrap_program().value();
  for (auto _ : run)
    if (!run_bare_printf(bwrap, *view)) run.SkipWithError("bare bwrap failed");
}
BENCHMARK(BM_BareBwrapPrintfSameBinds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostShellRead(benchmark::State& run) {
  for (auto _ : run) benchmark::DoNotOptimize(read_host_shell_env());
}
BENCHMARK(BM_HostShellRead)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The process's CPU time so far (every thread's: the store writer, the
// output readers), in milliseconds.
double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One record's bytes appended to a file and flushed as the store's journal
// flushes it: what a channel that answers once its change is on the disk
// cannot do without.
bool append_flushed(int fd, const std::string& bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fdatasync(fd) == 0;
}

// Each iteration one run of the channel, then its reference: one host-shell
// read and the bare bwrap one after the other; and beside them the floor,
// the reference and one flushed append of a run's record (the channel
// answers once its record is on the disk). None of the three can overlap
// another: the command's variables come from the shell's read, and the
// record's last state from the command's exit; the rest of a run (its
// environment, log files, control group) can go beside them. What the
// shell's variables decide is timed too and reported beside the floor: the
// program found on their PATH with the folders it needs to read, and
// bwrap's binds made from them, between the read and the start.
void BM_ChannelExecuteAgainstShellReadAndBareBwrap(benchmark::State& run) {
  const auto bare = bare_bwrap_view();
  if (!bare) return run.SkipWithError("cli-runtime:execute failed");
  std::vector<double> channel_ms, reference_ms, shell_ms, binds_ms, append_ms;
  const std::string bwrap = bwrap_program().value();
  // The binds of the run but the program's own folders, which each round
  // finds again on the shell's PATH.
  SandboxView binds;
  binds.cwd = (home().root / "work").string();
  binds.read_paths = {binds.cwd};
  binds.write_paths = {binds.cwd};
  binds.hidden_paths = {app_data_dir().string()};
  const int journal = ::open((home().root / "floor.journal").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const std::string record(2048, 'x');
  for (auto _ : run) {
    const auto start = Clock::now();
    if (!execute_printf()) {
      run.SkipWithError("cli-runtime:execute failed");
      break;
    }
    const auto middle = Clock::now();
    const HostShellEnvSnapshot host = read_host_shell_env();
    const auto read = Clock::now();
    SandboxView view = binds;
    collect_program_read_paths("printf", host.vars, view.cwd, view.read_paths);
    {
      ChildSpawnOptions options;
      benchmark::DoNotOptimize(sandboxed_command(bwrap, view, {"printf", "hello"}, options));
    }
    const auto bound = Clock::now();
    if (!run_bare_printf(bwrap, *bare)) {
      run.SkipWithError("bare bwrap failed");
      break;
    }
    const auto end = Clock::now();
    if (!append_flushed(journal, record)) {
      run.SkipWithError("the flushed append failed");
      break;
    }
    const auto flushed = Clock::now();
    channel_ms.push_back(ms_between(start, middle));
    reference_ms.push_back(ms_between(middle, read) + ms_between(bound, end));
    shell_ms.push_back(ms_between(middle, read));
    binds_ms.push_back(ms_between(read, bound));
    append_ms.push_back(ms_between(end, flushed));
  }
  ::close(journal);
  const double ours = bench_median(channel_ms), reference = bench_median(reference_ms);
  const double floor = reference + bench_median(append_ms);
  run.counters["channel_p50_ms"] = ours;
  run.counters["shell_read_plus_bwrap_p50_ms"] = reference;
  run.counters["shell_read_p50_ms"] = bench_median(shell_ms);
  run.counters["ratio"] = reference > 0 ? ours / reference : 0;
  run.counters["flushed_append_p50_ms"] = bench_median(append_ms);
  run.counters["floor_ratio"] = floor > 0 ? ours / floor : 0;
  const double binds_p50 = bench_median(binds_ms);
  run.counters["binds_p50_ms"] = binds_p50;
  run.counters["floor_with_binds_ratio"] = floor + binds_p50 > 0 ? ours / (floor + binds_p50) : 0;
}
BENCHMARK(BM_ChannelExecuteAgainstShellReadAndBareBwrap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// A second state beside home()'s, in the same home, whose store keeps
// `kept` finished executions.
struct KeptStore {
  explicit KeptStore(const std::string& name, size_t kept) {
    state =
        make_app_state(home().root / (name + "-state.json"), std::make_unique<AppStore>(), home().root / "workspace");
    plant_kept_executions(*state, kept);
  }
  ~KeptStore() {
    (void)wait_for_store_writer(*state, std::chrono::seconds(30));
    state.reset();
  }
  // One run of the channel: whether it answered, its time and CPU noted.
  bool execute(std::vector<double>& reply_ms, std::vector<double>& cpu_ms) {
    const double cpu = process_cpu_ms();
    const auto start = Clock::now();
    ChannelOutcome outcome =
        route_family(kCliRuntimeFamily, *state, "cli-runtime:execute", printf_payload(), ChannelCaller::Window);
    const auto end = Clock::now();
    cpu_ms.push_back(process_cpu_ms() - cpu);
    reply_ms.push_back(ms_between(start, end));
    auto* done = std::get_if<ChannelDone>(&outcome);
    return done && done->value.value("stdoutTail", "") == "hello";
  }
  std::unique_ptr<AppState> state;
};

// The two stores take turns in blocks of runs, the writers idle before each
// block: one writer thread serves both, and the whole-file write that follows
// one store's quiet period would otherwise fall into the other's runs.
void BM_ChannelExecuteKeptTenThousandAgainstTen(benchmark::State& run) {
  home();
  constexpr int kBlock = 4;
  KeptStore few("kept-10", 10), many("kept-10000", 10000);
  std::vector<double> few_ms, many_ms, few_cpu, many_cpu, scratch;
  // One run each first: the environments made, the writers' texts kept.
  if (!few.execute(scratch, scratch) || !many.execute(scratch, scratch))
    return run.SkipWithError("cli-runtime:execute failed");
  auto block = [&](KeptStore& store, std::vector<double>& ms, std::vector<double>& cpu) {
    run.PauseTiming();
    (void)wait_for_store_writers_idle(std::chrono::seconds(30));
    run.ResumeTiming();
    for (int i = 0; i < kBlock; ++i)
      if (!store.execute(ms, cpu)) return false;
    return true;
  };
  for (auto _ : run) {
    if (!block(few, few_ms, few_cpu) || !block(many, many_ms, many_cpu)) {
      run.SkipWithError("cli-runtime:execute failed");
      break;
    }
  }
  const double few_p50 = bench_median(few_ms), many_p50 = bench_median(many_ms);
  const double few_cpu_p50 = bench_median(few_cpu), many_cpu_p50 = bench_median(many_cpu);
  run.counters["kept10_p50_ms"] = few_p50;
  run.counters["kept10000_p50_ms"] = many_p50;
  run.counters["reply_ratio"] = few_p50 > 0 ? many_p50 / few_p50 : 0;
  run.counters["kept10_cpu_p50_ms"] = few_cpu_p50;
  run.counters["kept10000_cpu_p50_ms"] = many_cpu_p50;
  run.counters["cpu_ratio"] = few_cpu_p50 > 0 ? many_cpu_p50 / few_cpu_p50 : 0;
}
BENCHMARK(BM_ChannelExecuteKeptTenThousandAgainstTen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace
