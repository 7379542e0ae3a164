// The store's cost at three long histories (10,000 finished agent runs,
// 10,000 scheduled jobs with their executions, 100,000 memories): the read a
// start makes of the store file, against python3's json.load of the same
// file run as a child in the same run; and a change someone waits for (a
// setting), its reply and the bytes it writes to the disk, against a whole
// save of the same store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_journal.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "bench_figures.h"
#include "bench_stores.h"
#include "scheduler/job_definitions.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

AppStore scheduler_history(int jobs) {
  AppStore store = initial_app_store();
  const int64_t now = 1'800'000'000'000;
  for (int i = 0; i < jobs; ++i) {
    TorvaneScheduledTaskRecord t;
    t.id = "task-" + std::to_string(i);
    t.name = "任务 " + std::to_string(i);
    t.enabled = true;
    t.mode = "interval";
    t.interval_minutes = 60;
    t.prompt = "每小时整理一次进展并写成简报，第 " + std::to_string(i) + " 份";
    t.created_at = t.updated_at = std::to_string(now - 1000 - i);
    t.next_run_at = std::to_string(now + 600'000 + i);
    store.torvane_state.scheduled_tasks.push_back(t);
  }
  sync_job_definitions(store);
  for (int i = 0; i < jobs * 3; ++i) {
    TorvaneJobExecutionRecord e;
    e.id = "jobexec-" + std::to_string(i);
    e.definition_id = store.torvane_job_definitions[static_cast<size_t>(i % jobs)].id;
    e.status = i % 7 ? "succeeded" : "dead_lettered";
    e.updated_at = std::to_string(now - jobs + i);
    store.torvane_job_executions.push_back(std::move(e));
  }
  return store;
}

AppStore memory_history(int count) {
  AppStore store = initial_app_store();
  const char* const topics[] = {"露营", "咖啡", "跑步", "摄影", "旅行", "阅读", "编程", "烹饪", "音乐", "园艺"};
  for (int i = 0; i < count; ++i) {
    UserMemoryRecord m;
    m.id = "memory-" + std::to_string(1000000 + i);
    const std::string topic = topics[i % 10];
    m.content = "用户第" + std::to_string(i) + "条记录：周末喜欢" + topic + "，偏好 plan item " + std::to_string(i % 37);
    m.type = i % 3 == 0 ? "preference" : "fact";
    m.tags = {topic, "tag" + std::to_string(i % 50)};
    m.scope = "user";
    m.space_id = "default";
    m.source = Json{{"kind", "tool"}};
    m.confidence = 0.75;
    m.created_at = 1700000000000 + i;
    m.updated_at = m.created_at;
    m.status = "active";
    m.revision = 1;
    store.memories.push_back(std::move(m));
  }
  return store;
}

// python3's json.load of the file, timed inside the child (its start left
// out); milliseconds, or -1.
double python_json_load_ms(const fs::path& file) {
  const std::string command = "python3 -c 'import json,sys,time; f=open(sys.argv[1],\"rb\"); t=time.perf_counter(); "
                              "json.load(f); print((time.perf_counter()-t)*1000)' '" +
                              file.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[64] = {0};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  return got ? std::atof(line) : -1;
}

void measure_history(benchmark::State& bench, AppStore (*make)(int), int size) {
  const fs::path root = fs::temp_directory_path() / ("zarvo-store-history-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path store_path = root / "Zarvo" / "zarvo-state.json";
  fs::create_directories(store_path.parent_path());
  {
    AppStore store = make(size);
    if (!persist_app_store(store_path, store).ok()) {
      bench.SkipWithError("the store could not be written");
      return;
    }
  }
  const double store_bytes = static_cast<double>(fs::file_size(store_path));
  std::vector<double> reads, loads, whole_saves, replies, appended;
  std::unique_ptr<AppState> state;
  for (auto _ : bench) {
    for (int round = 0; round < 3; ++round) {
      loads.push_back(python_json_load_ms(store_path));
      auto started = Clock::now();
      AppStore loaded = load_app_store(store_path);
      reads.push_back(ms_since(started));
      (void)take_store_journal(store_path);
      started = Clock::now();
      (void)persist_app_store(root / "whole" / "zarvo-state.json", loaded);
      whole_saves.push_back(ms_since(started));
    }
    // The state as a start leaves it: the writer continues from the load.
    state = make_app_state(store_path, std::make_unique<AppStore>(load_app_store(store_path)), root);
    // The fold waits for a quiet period longer than the changes take.
    state->store_writer->quiet_period = std::chrono::milliseconds(3000);
    state->store_writer->longest_delay = std::chrono::milliseconds(60000);
    for (int i = 0; i < 20; ++i) {
      const fs::path journal = store_journal_path(store_path);
      std::error_code ec;
      const auto before = fs::exists(journal, ec) ? fs::file_size(journal, ec) : 0;
      const auto started = Clock::now();
      (void)change_store(*state, [i](AppStore& s) {
        store_settings(s)["benchCounter"] = i;
        return 0;
      });
      Status saved = wait_for_store_saved(*state, std::chrono::seconds(60));
      replies.push_back(ms_since(started));
      if (!saved.ok()) bench.SkipWithError(saved.error().c_str());
      const auto after = fs::exists(journal, ec) ? fs::file_size(journal, ec) : 0;
      appended.push_back(static_cast<double>(after - before));
    }
  }
  const double bytes = bench_median(appended);
  bench.counters["store_MB"] = store_bytes / 1e6;
  bench.counters["start_read_ms"] = bench_median(reads);
  bench.counters["python_json_load_ms"] = bench_median(loads);
  bench.counters["start_read_per_json_load"] = bench_median(reads) / bench_median(loads);
  bench.counters["change_reply_ms"] = bench_median(replies);
  bench.counters["whole_save_ms"] = bench_median(whole_saves);
  bench.counters["change_bytes"] = bytes;
  bench.counters["change_bytes_per_store_bytes"] = bytes / store_bytes;
  bench.counters["journal_appends"] = static_cast<double>(state->store_writer->journal_appends.load());
  bench.counters["whole_writes_during_changes"] = static_cast<double>(state->store_writer->writes.load());
  (void)wait_for_store_writer(*state, std::chrono::minutes(2));
  bench.counters["folds_after"] = static_cast<double>(state->store_writer->folds.load());
  state.reset();
  (void)wait_for_store_writers_idle(std::chrono::minutes(2));
  fs::remove_all(root);
}

void BM_StoreHistory_AgentRuns(benchmark::State& bench) { measure_history(bench, store_with_finished_runs, 10000); }
void BM_StoreHistory_SchedulerJobs(benchmark::State& bench) { measure_history(bench, scheduler_history, 10000); }
void BM_StoreHistory_Memories(benchmark::State& bench) { measure_history(bench, memory_history, 100000); }
void BM_StoreHistory_Small(benchmark::State& bench) { measure_history(bench, store_with_finished_runs, 10); }
BENCHMARK(BM_StoreHistory_Small)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreHistory_AgentRuns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreHistory_SchedulerJobs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreHistory_Memories)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
