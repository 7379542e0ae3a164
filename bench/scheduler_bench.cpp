// The scheduler tick's store step with nothing due over 1,000 definitions and
// 200,000 finished executions, against a plain loop reading the same
// `nextDueAt` and status fields; and manual runs queued, claimed and
// completed per second with an instant automation; and the manual run
// channel's reply and CPU at 10, 1,000 and 10,000 tasks.
#include <benchmark/benchmark.h>

#include "app_state/app_store.h"
#include "helpers/error_text.h"
#include "app_state/torvane_runner_status.h"
#include "json/json_write.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_operations.h"
#include "scheduler/job_outcomes.h"
#include "scheduler/job_queue.h"
#include "scheduler/scheduler_tick.h"

namespace zarvo {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;

AppStore quiet_store(int definitions, int executions) {
  AppStore store;
  store.torvane_state.enabled = true;
  store.torvane_state.is_ticking = true;
  store.torvane_state.next_maintenance_at = std::to_string(kNow + 3'600'000);
  for (int i = 0; i < definitions; ++i) {
    TorvaneScheduledTaskRecord t;
    t.id = "task-" + std::to_string(i);
    t.name = "任务 " + std::to_string(i);
    t.enabled = true;
    t.mode = "interval";
    t.interval_minutes = 60;
    t.prompt = "每小时整理一次进展并写成简报";
    t.created_at = t.updated_at = std::to_string(kNow - 1000 - i);
    t.next_run_at = std::to_string(kNow + 600'000 + i);
    store.torvane_state.scheduled_tasks.push_back(t);
  }
  sync_job_definitions(store);
  for (int i = 0; i < executions; ++i) {
    TorvaneJobExecutionRecord e;
    e.id = "jobexec-" + std::to_string(i);
    e.definition_id = store.torvane_job_definitions[i % definitions].id;
    e.status = i % 7 ? "succeeded" : "dead_lettered";
    e.updated_at = std::to_string(kNow - executions + i);
    store.torvane_job_executions.push_back(std::move(e));
  }
  return store;
}

void BM_TickStoreStepNothingDue(benchmark::State& state) {
  AppStore store = quiet_store(1000, 200'000);
  RunsInFlight none;
  for (auto _ : state) {
    SchedulerTickContext context;
    context.now = kNow;
    benchmark::DoNotOptimize(tick_scheduler_store(store, context, none));
  }
}
BENCHMARK(BM_TickStoreStepNothingDue)->Unit(benchmark::kMillisecond);

// What any tick must at least do: read every definition's `nextDueAt` and
// every execution's status once.
void BM_PlainLoopOverTheSameFields(benchmark::State& state) {
  AppStore store = quiet_store(1000, 200'000);
  for (auto _ : state) {
    int64_t earliest = INT64_MAX;
    for (const auto& d : store.torvane_job_definitions)
      if (auto due = parse_optional_i64(d.next_due_at)) earliest = std::min(earliest, *due);
    size_t open = 0;
    for (const auto& e : store.torvane_job_executions) open += !is_finished_execution_status(e.status);
    benchmark::DoNotOptimize(earliest);
    benchmark::DoNotOptimize(open);
  }
}
BENCHMARK(BM_PlainLoopOverTheSameFields)->Unit(benchmark::kMillisecond);

// Queue, claim, start and complete one manual run, as the store steps of a
// run do with an automation that answers at once.
void BM_ManualRunsQueuedClaimedCompleted(benchmark::State& state) {
  AppStore store = quiet_store(10, 0);
  const std::string definition = store.torvane_job_definitions[0].id;
  int64_t now = kNow;
  Json result = {{"response", "done"}};
  for (auto _ : state) {
    ++now;
    auto id = enqueue_manual_job_run(store, definition, "manual-scheduled-now", now);
    auto lease = claim_job_execution(store, now, *id, {});
    (void)start_job_execution(store, (*lease)->execution_id, std::to_string(now));
    (void)complete_job_execution(store, **lease, result, now);
    if (store.torvane_job_executions.size() > 400) trim_finished_executions(store);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManualRunsQueuedClaimedCompleted);

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// The part of the tick that keeps the definitions in step with the tasks.
void BM_DefinitionSyncOfAThousandTasks(benchmark::State& state) {
  AppStore store = quiet_store(1000, 0);
  for (auto _ : state) sync_job_definitions(store);
}
BENCHMARK(BM_DefinitionSyncOfAThousandTasks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// Where a manual run's time goes at 10, 1,000 and 10,000 scheduled tasks:
// the definitions brought in step with the tasks (twice a run), the queued
// execution, and the runner status event's value (twice a run).
void BM_ManualRunDefinitionSync(benchmark::State& state) {
  AppStore store = quiet_store(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) sync_job_definitions(store);
}
BENCHMARK(BM_ManualRunDefinitionSync)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ManualRunEnqueue(benchmark::State& state) {
  AppStore store = quiet_store(static_cast<int>(state.range(0)), 0);
  const std::string definition = store.torvane_job_definitions.back().id;
  int64_t at = kNow;
  for (auto _ : state) {
    auto queued = enqueue_manual_job_run(store, definition, "manual-scheduled-now", ++at);
    if (!queued.ok()) state.SkipWithError(queued.error().c_str());
    state.PauseTiming();
    store.torvane_job_executions.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ManualRunEnqueue)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ManualRunStatusValue(benchmark::State& state) {
  AppStore store = quiet_store(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) benchmark::DoNotOptimize(json_compact_text(torvane_runner_status_json(store.torvane_state)));
}
BENCHMARK(BM_ManualRunStatusValue)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The event's text as a run sends it, from the texts kept between builds:
// one task changed since the last build.
void BM_ManualRunStatusText(benchmark::State& state) {
  AppStore store = quiet_store(static_cast<int>(state.range(0)), 0);
  RunnerStatusTexts kept;
  (void)torvane_runner_status_text(store.torvane_state, kept);
  int64_t at = kNow;
  for (auto _ : state) {
    store.torvane_state.scheduled_tasks.back().last_run_at = std::to_string(++at);
    benchmark::DoNotOptimize(torvane_runner_status_text(store.torvane_state, kept));
  }
}
BENCHMARK(BM_ManualRunStatusText)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvo

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_journal.h"
#include "app_state/store_save.h"
#include "bench_app_state.h"
#include "bench_figures.h"
#include "commands/dispatch.h"
#include "commands/torvane/manual_runs.h"
#include "events/event_sink.h"
#include "scheduler/job_automation.h"

namespace zarvo {
namespace {

// Counts what leaves as events, as a front end would take it in.
class CountingSink : public EventSink {
 public:
  void emit(std::string_view, const std::string& payload_json) override { bytes += payload_json.size(); }
  std::atomic<uint64_t> bytes{0};
};

// Opened once a run's reply came; the automation waits for it.
class ReplyGate {
 public:
  void set(bool open) {
    {
      std::lock_guard guard(lock_);
      open_ = open;
    }
    if (open) opened_.notify_all();
  }
  void wait() {
    std::unique_lock guard(lock_);
    opened_.wait(guard, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = false;
};

double cpu_ms_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct ManualRunFigures {
  double reply_ms = 0, cpu_ms = 0, waited_change_ms = 0, waited_change_cpu_ms = 0, event_kb = 0, body_ms = 0;
  // The journal's bytes a run adds, the CPU of the fold that writes the
  // store file whole, and that fold's share of one run: the fold comes once
  // the journal holds a quarter of the file.
  double journal_kb = 0, fold_cpu_ms = 0, fold_share_ms = 0;
};

// What the journal beside the store holds now (the writer is idle).
double journal_bytes_now(const AppState& state) {
  const auto& journal = state.store_writer->journal;
  return journal ? static_cast<double>(journal->journal_bytes) : 0;
}

// "torvane:runner-run-scheduled-now" through the dispatcher (answered once on
// the disk) over `tasks` scheduled tasks with one finished execution each:
// the reply, and the process's CPU for the whole run (the channel, the run in
// the background with an automation that answers once the reply came, the
// store writer's passes) until all of it is on the disk (in the store file or
// its journal); beside it the reply of a waited change of one setting over
// the same store (the writer's own part) and that change's CPU until the
// writer is done with it (its journal record: the least any stored change
// costs), the channel's body called without the dispatcher's wait, and the
// whole-file fold at the end with its share of one run.
ManualRunFigures measure_manual_runs(int tasks, int rounds) {
  auto store = std::make_unique<AppStore>(quiet_store(tasks, tasks));
  store->torvane_state.enabled = false;
  store->torvane_state.is_ticking = false;
  BenchAppState home(std::move(store));
  AppState& state = *home.state;
  (void)wait_for_store_saved(state, std::chrono::minutes(2));
  auto sink = std::make_shared<CountingSink>();
  auto previous = current_event_sink();
  set_event_sink(sink);
  // The agent turn ends once the reply came, as a real one (seconds long)
  // would: the reply does not wait for the run's own saves.
  // It waits without polling, so the process's CPU is the run's own however
  // long the reply takes.
  auto replied = std::make_shared<ReplyGate>();
  install_job_automation([replied](AppState&, const JobAutomationRequest&) -> Result<Json> {
    replied->wait();
    return Json{{"response", "done"}};
  });
  std::vector<double> replies, cpus, changes, change_cpus, event_bytes, journal_bytes;
  for (int round = 0; round < rounds + 2; ++round) {
    const Json payload = {{"taskId", "task-" + std::to_string((round * 7919) % tasks)}};
    const uint64_t bytes_before = sink->bytes.load();
    const double journal_before = journal_bytes_now(state);
    const double cpu_before = cpu_ms_now();
    const auto started = std::chrono::steady_clock::now();
    replied->set(false);
    Result<Json> answer = dispatch_ipc_channel(state, "torvane:runner-run-scheduled-now", payload);
    const auto answered = std::chrono::steady_clock::now();
    replied->set(true);
    state.detached_work.wait_idle();
    (void)wait_for_store_changes_on_disk(state, std::chrono::minutes(2));
    const double cpu = cpu_ms_now() - cpu_before;
    const double journal_grown = journal_bytes_now(state) - journal_before;
    if (!answer.ok()) std::fprintf(stderr, "manual run: %s\n", answer.error().c_str());
    const auto change_started = std::chrono::steady_clock::now();
    (void)change_store(state, [round](AppStore& s) {
      store_settings(s)["benchCounter"] = round;
      return 0;
    });
    (void)wait_for_store_saved(state, std::chrono::minutes(2));
    const double change = ms_between(change_started, std::chrono::steady_clock::now());
    if (round < 2) continue;  // warming up
    replies.push_back(ms_between(started, answered));
    cpus.push_back(cpu);
    changes.push_back(change);
    event_bytes.push_back(static_cast<double>(sink->bytes.load() - bytes_before));
    // A round that folded started the journal afresh.
    if (journal_grown > 0) journal_bytes.push_back(journal_grown);
  }
  // The waited change's CPU until the writer is done with it: its journal
  // record.
  (void)wait_for_store_changes_on_disk(state, std::chrono::minutes(2));
  for (int round = 0; round < rounds; ++round) {
    const double before = cpu_ms_now();
    (void)change_store(state, [round](AppStore& s) {
      store_settings(s)["benchCounter"] = -round;
      return 0;
    });
    (void)wait_for_store_saved(state, std::chrono::minutes(2));
    (void)wait_for_store_changes_on_disk(state, std::chrono::minutes(2));
    change_cpus.push_back(cpu_ms_now() - before);
  }
  // The channel's body alone, called directly: what the reply costs beside
  // waiting for the store writer.
  std::vector<double> bodies;
  for (int round = 0; round < rounds; ++round) {
    const Json payload = {{"taskId", "task-" + std::to_string((round * 104729 + 13) % tasks)}};
    replied->set(false);
    const auto started = std::chrono::steady_clock::now();
    Result<Json> answer = run_torvane_scheduled_task_now(state, payload);
    bodies.push_back(ms_between(started, std::chrono::steady_clock::now()));
    replied->set(true);
    if (!answer.ok()) std::fprintf(stderr, "manual run: %s\n", answer.error().c_str());
    state.detached_work.wait_idle();
    (void)wait_for_store_changes_on_disk(state, std::chrono::minutes(2));
  }
  install_job_automation({});
  set_event_sink(previous);
  (void)wait_for_store_changes_on_disk(state, std::chrono::minutes(2));
  // The fold an orderly exit makes, and its share of one run.
  const double fold_limit =
      state.store_writer->journal ? static_cast<double>(store_journal_fold_bytes(*state.store_writer->journal)) : 0;
  const double fold_before = cpu_ms_now();
  (void)wait_for_store_writer(state, std::chrono::minutes(2));
  ManualRunFigures out{bench_median(replies),
                       bench_median(cpus),
                       bench_median(changes),
                       bench_median(change_cpus),
                       bench_median(event_bytes) / 1024,
                       bench_median(bodies)};
  out.fold_cpu_ms = cpu_ms_now() - fold_before;
  out.journal_kb = bench_median(journal_bytes) / 1024;
  out.fold_share_ms = fold_limit > 0 ? out.fold_cpu_ms * bench_median(journal_bytes) / fold_limit : 0;
  return out;
}

// The three sizes in one run, with the exponents from 10 to 10,000 (0 flat,
// 1 linear) and the goal's ratios (reply and CPU at 10,000 over at 10),
// beside the same ratio of the waited setting change's CPU (the floor).
void BM_ManualRunReplyAndCpu(benchmark::State& bench) {
  ManualRunFigures small, middle, large;
  for (auto _ : bench) {
    small = measure_manual_runs(10, 15);
    middle = measure_manual_runs(1000, 15);
    large = measure_manual_runs(10000, 15);
  }
  auto exponent = [](double at10, double at10k) { return at10 > 0 ? std::log(at10k / at10) / std::log(1000.0) : 0; };
  bench.counters["reply_ms_10"] = small.reply_ms;
  bench.counters["reply_ms_1k"] = middle.reply_ms;
  bench.counters["reply_ms_10k"] = large.reply_ms;
  bench.counters["reply_exponent"] = exponent(small.reply_ms, large.reply_ms);
  bench.counters["reply_10k_per_10"] = small.reply_ms > 0 ? large.reply_ms / small.reply_ms : 0;
  bench.counters["cpu_ms_10"] = small.cpu_ms;
  bench.counters["cpu_ms_1k"] = middle.cpu_ms;
  bench.counters["cpu_ms_10k"] = large.cpu_ms;
  bench.counters["cpu_exponent"] = exponent(small.cpu_ms, large.cpu_ms);
  bench.counters["cpu_10k_per_10"] = small.cpu_ms > 0 ? large.cpu_ms / small.cpu_ms : 0;
  bench.counters["waited_change_cpu_ms_10"] = small.waited_change_cpu_ms;
  bench.counters["waited_change_cpu_ms_10k"] = large.waited_change_cpu_ms;
  bench.counters["waited_change_cpu_10k_per_10"] =
      small.waited_change_cpu_ms > 0 ? large.waited_change_cpu_ms / small.waited_change_cpu_ms : 0;
  // What the run costs at 10,000 beyond its cost at 10 and beyond the
  // floor's own growth from 10 to 10,000.
  bench.counters["cpu_ms_10k_over_floor"] =
      large.cpu_ms - small.cpu_ms - (large.waited_change_cpu_ms - small.waited_change_cpu_ms);
  bench.counters["waited_change_ms_10"] = small.waited_change_ms;
  bench.counters["waited_change_ms_1k"] = middle.waited_change_ms;
  bench.counters["waited_change_ms_10k"] = large.waited_change_ms;
  // The reply's floor: a waited change of one setting, at 10,000 over at 10.
  bench.counters["waited_change_10k_per_10"] =
      small.waited_change_ms > 0 ? large.waited_change_ms / small.waited_change_ms : 0;
  bench.counters["event_kb_per_run_10k"] = large.event_kb;
  // The least the events cost: their bytes (fixed by the runner status
  // view, every task's text) written once, at 10,000 over at 10; with the
  // floor's CPU at 10, the ratio a run that added nothing else would have.
  auto write_bytes_ms = [](double kb) {
    std::vector<double> times;
    const std::string source(static_cast<size_t>(kb * 1024), 'x');
    for (int i = 0; i < 5; ++i) {
      const double before = cpu_ms_now();
      std::string copy(source);
      benchmark::DoNotOptimize(copy.data());
      times.push_back(cpu_ms_now() - before);
    }
    return bench_median(times);
  };
  const double events_10 = write_bytes_ms(small.event_kb), events_10k = write_bytes_ms(large.event_kb);
  bench.counters["event_bytes_cpu_ms_10k"] = events_10k;
  bench.counters["cpu_floor_10k_per_10"] =
      small.cpu_ms > 0 ? (small.cpu_ms + events_10k - events_10) / small.cpu_ms : 0;
  // The whole-file fold: its CPU, the journal a run adds, and the fold's
  // share of one run (and the CPU ratio with that share added to each side).
  bench.counters["fold_cpu_ms_10k"] = large.fold_cpu_ms;
  bench.counters["journal_kb_per_run_10k"] = large.journal_kb;
  bench.counters["fold_share_ms_10"] = small.fold_share_ms;
  bench.counters["fold_share_ms_10k"] = large.fold_share_ms;
  const double with_share_10 = small.cpu_ms + small.fold_share_ms;
  bench.counters["cpu_with_fold_share_10k_per_10"] =
      with_share_10 > 0 ? (large.cpu_ms + large.fold_share_ms) / with_share_10 : 0;
  bench.counters["body_ms_10"] = small.body_ms;
  bench.counters["body_ms_1k"] = middle.body_ms;
  bench.counters["body_ms_10k"] = large.body_ms;
}
BENCHMARK(BM_ManualRunReplyAndCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
