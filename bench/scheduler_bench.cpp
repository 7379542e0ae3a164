// The scheduler tick's store step with nothing due over 1,000 definitions and
// 200,000 finished executions, against a plain loop reading the same
// `nextDueAt` and status fields; and manual runs queued, claimed and
// completed per second with an instant automation.
#include <benchmark/benchmark.h>

#include "app_state/app_store.h"
#include "helpers/error_text.h"
#include "host_impl/torvane_runner_status.h"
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

}  // namespace
}  // namespace zarvo
