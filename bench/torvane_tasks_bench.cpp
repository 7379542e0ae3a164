// "torvane:task-list" on a store of 2,000 job definitions and 50,000
// executions (25 each, in time order), against one pass over the executions
// that keeps each definition's latest, in the same run. The list must cost
// about that pass and a copy of each unchanged task's kept view, never
// definitions times executions. BM_TaskListAgainstOnePass alternates the two
// and reports both medians and their ratio (goal: at most 2);
// BM_TaskListWritten adds the reply's compact text, and BM_TaskListFirst is a
// list that finds no kept view (every view built).
#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_map>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "bench_app_state.h"
#include "bench_figures.h"
#include "commands/dispatch.h"
#include "commands/torvane_task_control/task_view_cache.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"

namespace zarvo {
namespace {

constexpr int kDefinitions = 2000;
constexpr int kExecutionsEach = 25;

std::unique_ptr<AppStore> task_store() {
  auto store = std::make_unique<AppStore>();
  auto& definitions = store_list<TorvaneJobDefinitionRecord>(*store);
  auto& executions = store_list<TorvaneJobExecutionRecord>(*store);
  definitions.reserve(kDefinitions);
  executions.reserve(size_t{kDefinitions} * kExecutionsEach);
  for (int i = 0; i < kDefinitions; ++i) {
    TorvaneJobDefinitionRecord d;
    d.id = "jobdef-scheduled-task-" + std::to_string(i);
    d.source_kind = "scheduled";
    d.source_task_id = "task-" + std::to_string(i);
    d.kind = "scheduled";
    d.title = "定时任务 " + std::to_string(i);
    d.enabled = true;
    d.runtime_mode = "torvane";
    d.trigger_kind = "interval";
    d.progression_kind = "single_run";
    d.owner_scope = "manual:torvane";
    d.payload = Json{{"prompt", "整理本周的选题和数据复盘，写成简报"},
                     {"intervalMinutes", 60},
                     {"actionType", "torvane_prompt"},
                     {"policyDecision", "allow"}};
    d.next_due_at = std::to_string(1800000000000LL + i);
    d.created_at = d.updated_at = "1800000000000";
    definitions.push_back(std::move(d));
  }
  for (int k = 0; k < kExecutionsEach; ++k) {
    for (int i = 0; i < kDefinitions; ++i) {
      TorvaneJobExecutionRecord e;
      e.id = "jobexec-" + std::to_string(k) + "-" + std::to_string(i);
      e.definition_id = "jobdef-scheduled-task-" + std::to_string(i);
      e.status = "succeeded";
      e.trigger = "scheduler";
      e.attempt_count = e.attempt_no = 1;
      e.scheduled_for_at = std::to_string(1800000000000LL + k * 3600000LL);
      e.created_at = e.updated_at = std::to_string(1800000000000LL + k * 3600000LL + i);
      executions.push_back(std::move(e));
    }
  }
  return store;
}

BenchAppState& app() {
  static BenchAppState value(task_store());
  return value;
}

// The answer's size: the list is built, written out of the call and dropped.
size_t task_list() {
  Result<Json> answer = dispatch_ipc_channel(*app().state, "torvane:task-list", Json::object());
  return answer.ok() ? (*answer)["count"].get<size_t>() : 0;
}

// The floor: each execution looked at once, the latest per definition kept.
// Under the store lock, as the list reads.
size_t one_pass() {
  return *with_store(*app().state, [](const AppStore& store) {
    std::unordered_map<std::string_view, const TorvaneJobExecutionRecord*> latest;
    latest.reserve(kDefinitions);
    for (const auto& e : store_list<TorvaneJobExecutionRecord>(store)) {
      auto& held = latest[e.definition_id];
      if (!held || held->updated_at <= e.updated_at) held = &e;
    }
    return latest.size();
  });
}

void BM_TaskList(benchmark::State& state) {
  app();  // the store is built before the clock runs
  for (auto _ : state) benchmark::DoNotOptimize(task_list());
}
BENCHMARK(BM_TaskList)->Unit(benchmark::kMillisecond);

void BM_TaskListWritten(benchmark::State& state) {
  app();  // the store is built before the clock runs
  for (auto _ : state) {
    Result<Json> answer = dispatch_ipc_channel(*app().state, "torvane:task-list", Json::object());
    benchmark::DoNotOptimize(json_compact_text(*answer).size());
  }
}
BENCHMARK(BM_TaskListWritten)->Unit(benchmark::kMillisecond);

void BM_TaskListFirst(benchmark::State& state) {
  app();  // the store is built before the clock runs
  for (auto _ : state) {
    state.PauseTiming();
    (void)torvane_task_view_cache(*app().state).kept.with([](KeptTaskViews& kept) { kept.views.clear(); });
    state.ResumeTiming();
    benchmark::DoNotOptimize(task_list());
  }
}
BENCHMARK(BM_TaskListFirst)->Unit(benchmark::kMillisecond);

void BM_OnePassOverExecutions(benchmark::State& state) {
  app();  // the store is built before the clock runs
  for (auto _ : state) benchmark::DoNotOptimize(one_pass());
}
BENCHMARK(BM_OnePassOverExecutions)->Unit(benchmark::kMillisecond);

double micros_of(const auto& work) {
  auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(work());
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_TaskListAgainstOnePass(benchmark::State& state) {
  app();  // the store is built before the clock runs
  std::vector<double> list_us, pass_us;
  for (auto _ : state) {
    list_us.push_back(micros_of(task_list));
    pass_us.push_back(micros_of(one_pass));
  }
  report_against_bare(state, "task_list", list_us, pass_us);
}
BENCHMARK(BM_TaskListAgainstOnePass)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
