// The store's cost at three long histories (10,000 finished agent runs,
// 10,000 scheduled jobs with their executions, 100,000 memories): the read a
// start makes of the store file, against python3's json.load of the same
// file run as a child in the same run; and a change someone waits for (a
// setting), its reply and the bytes it writes to the disk, against a whole
// save of the same store. The start from outside at the same histories: exec
// of `zarvo --headless` to the reply of "app:get-version", against the whole
// run of `python3 -c json.load` of the same store file as a child, in turns,
// medians of five; and the store reader alone over each history's text.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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
#include "app_state/store_lists.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "bench_figures.h"
#include "bench_stores.h"
#include "scheduler/job_definitions.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

extern char** environ;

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

// The same history with the runner on, as a person who uses the scheduler
// leaves it: the start's first tick passes over every task.
AppStore running_scheduler_history(int jobs) {
  AppStore store = scheduler_history(jobs);
  store.torvane_state.enabled = true;
  store.torvane_state.is_ticking = true;
  return store;
}

AppStore memory_history(int count) {
  AppStore store = initial_app_store();
  const char* const topics[] = {"露营", "咖啡", "跑步", "摄影", "旅行", "阅读", "编程", "烹饪", "音乐", "园艺"};
  for (int i = 0; i < count; ++i) {
    UserMemoryRecord m;
    m.id = "memory-" + std::to_string(1000000 + i);
    const std::string topic = topics[i % 10];
    m.content =
        "用户第" + std::to_string(i) + "条记录：周末喜欢" + topic + "，偏好 plan item " + std::to_string(i % 37);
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
  const std::string command =
      "python3 -c 'import json,sys,time; f=open(sys.argv[1],\"rb\"); t=time.perf_counter(); "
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
    // The changes stay in the journal (below its fold size).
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

// The whole child `python3 -c 'import json,sys; json.load(open(sys.argv[1]))'
// FILE`, from its spawn to its exit, in milliseconds; -1 when it failed.
double python_json_load_child_ms(const fs::path& file) {
  const std::string path = file.string();
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"),
                  const_cast<char*>("import json,sys; json.load(open(sys.argv[1]))"), const_cast<char*>(path.c_str()),
                  nullptr};
  const auto started = Clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ms_since(started);
}

// Exec of the program to the reply of its first call, in milliseconds; -1
// when no reply came. Ended by kill -9 when `killed` (its journal then stays
// as the start left it: an orderly exit folds it).
double program_first_reply_ms(bool killed = false) {
  const auto started = Clock::now();
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  if (child.pid == 0) return -1;
  testing::send_line(child,
                     "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":null}}\n");
  std::string pending;
  const bool answered = testing::read_output_until(child, pending, "\"id\":1", std::chrono::seconds(60));
  const double ms = ms_since(started);
  if (killed) {
    ::kill(child.pid, SIGKILL);
    int status = 0;
    (void)::waitpid(child.pid, &status, 0);
    ::close(child.in);
    ::close(child.out);
  } else {
    (void)testing::finish_headless(child);
  }
  return answered ? ms : -1;
}

// Fills the journal beside the store with waited changes (a task's run and a
// setting of 16 KB each) to nine tenths of its fold size: the longest journal
// a start replays. Answers its bytes.
uint64_t fill_store_journal(const fs::path& store_path, const fs::path& root) {
  auto state = make_app_state(store_path, std::make_unique<AppStore>(load_app_store(store_path)), root);
  StoreJournal sized;
  sized.file.size = fs::file_size(store_path);
  const uint64_t target = store_journal_fold_bytes(sized) / 10 * 9;
  const fs::path journal = store_journal_path(store_path);
  std::error_code ec;
  for (int i = 0; !fs::exists(journal, ec) || fs::file_size(journal, ec) < target; ++i) {
    (void)change_store(*state, [i](AppStore& s) {
      const size_t tasks = store_torvane_state(std::as_const(s)).scheduled_tasks.size();
      if (tasks > 0)
        store_scheduled_task_to_change(s, static_cast<size_t>(i) * 7919 % tasks).last_run_at = std::to_string(i);
      store_settings(s)["benchJournal"] = std::string(16 * 1024, static_cast<char>('a' + i % 26));
      return 0;
    });
    if (!wait_for_store_saved(*state, std::chrono::seconds(60)).ok()) break;
  }
  (void)wait_for_store_changes_on_disk(*state, std::chrono::minutes(2));
  (void)wait_for_store_writers_idle(std::chrono::minutes(2));
  state.reset();
  (void)take_store_journal(store_path);
  return fs::exists(journal, ec) ? fs::file_size(journal, ec) : 0;
}

void measure_start(benchmark::State& bench, const char* name, AppStore (*make)(int), int size,
                   bool full_journal = false) {
  testing::TempEnv env;
  const fs::path store_path = env.app_data() / "zarvo-state.json";
  {
    AppStore store = make(size);
    // A test home's settings: the official service on the loopback, no daemon.
    const AppStore local = testing::initial_local_store();
    store.settings = local.settings;
    store.assistant_state = local.assistant_state;
    if (!persist_app_store(store_path, store).ok()) {
      bench.SkipWithError("the store could not be written");
      return;
    }
  }
  // One start first, so the home is in the form the program leaves it.
  if (program_first_reply_ms() < 0) {
    bench.SkipWithError("the program did not answer");
    return;
  }
  // The journal a start replays, at its longest (kept by ending each start
  // with kill -9): the reference reads the store file alone.
  const uint64_t journal_bytes = full_journal ? fill_store_journal(store_path, env.root()) : 0;
  std::vector<double> starts, loads, loads_inside;
  for (auto _ : bench) {
    for (int round = 0; round < 5; ++round) {
      loads.push_back(python_json_load_child_ms(store_path));
      starts.push_back(program_first_reply_ms(full_journal));
      loads_inside.push_back(python_json_load_ms(store_path));
    }
  }
  const double start = bench_median(starts), load = bench_median(loads);
  if (full_journal) bench.counters["journal_MB"] = static_cast<double>(journal_bytes) / 1e6;
  bench.counters["store_MB"] = static_cast<double>(fs::file_size(store_path)) / 1e6;
  bench.counters["start_first_reply_ms"] = start;
  bench.counters["python_json_load_child_ms"] = load;
  bench.counters["json_load_inside_ms"] = bench_median(loads_inside);
  bench.counters["start_per_json_load"] = load > 0 ? start / load : -1;
  std::printf("%s at %d: exec to first reply %.1f ms, python3 json.load child %.1f ms (%.2fx)\n", name, size, start,
              load, load > 0 ? start / load : -1);
}

// The store reader alone over the file's text (no file read, no journal, no
// session files): medians of five reads, and the rate in MB/s.
void measure_text_read(benchmark::State& bench, AppStore (*make)(int), int size) {
  std::string text;
  {
    AppStore store = make(size);
    text = serialize_app_store(store);
  }
  std::vector<double> reads;
  for (auto _ : bench) {
    for (int round = 0; round < 5; ++round) {
      const auto started = Clock::now();
      auto read = read_app_store_json(text);
      reads.push_back(ms_since(started));
      if (!read.ok()) bench.SkipWithError(read.error().c_str());
    }
  }
  bench.counters["store_MB"] = static_cast<double>(text.size()) / 1e6;
  bench.counters["read_ms"] = bench_median(reads);
  bench.counters["read_MB_per_s"] = static_cast<double>(text.size()) / 1e3 / bench_median(reads);
}
void BM_StoreTextRead_AgentRuns(benchmark::State& bench) { measure_text_read(bench, store_with_finished_runs, 10000); }
void BM_StoreTextRead_SchedulerJobs(benchmark::State& bench) { measure_text_read(bench, scheduler_history, 10000); }
void BM_StoreTextRead_Memories(benchmark::State& bench) { measure_text_read(bench, memory_history, 100000); }
BENCHMARK(BM_StoreTextRead_AgentRuns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreTextRead_SchedulerJobs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreTextRead_Memories)->Iterations(1)->Unit(benchmark::kMillisecond);

AppStore empty_history(int) { return initial_app_store(); }

void BM_StoreHistoryStart_Empty(benchmark::State& bench) { measure_start(bench, "empty", empty_history, 0); }
void BM_StoreHistoryStart_AgentRuns(benchmark::State& bench) {
  measure_start(bench, "agent runs", store_with_finished_runs, 10000);
}
void BM_StoreHistoryStart_SchedulerJobs(benchmark::State& bench) {
  measure_start(bench, "scheduler jobs", scheduler_history, 10000);
}
void BM_StoreHistoryStart_SchedulerRunning(benchmark::State& bench) {
  measure_start(bench, "scheduler jobs, runner on", running_scheduler_history, 10000);
}
void BM_StoreHistoryStart_Memories(benchmark::State& bench) {
  measure_start(bench, "memories", memory_history, 100000);
}
void BM_StoreHistoryStart_SchedulerJobsFullJournal(benchmark::State& bench) {
  measure_start(bench, "scheduler jobs, journal at its fold size", scheduler_history, 10000, true);
}
BENCHMARK(BM_StoreHistoryStart_Empty)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreHistoryStart_AgentRuns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreHistoryStart_SchedulerJobs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreHistoryStart_SchedulerRunning)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreHistoryStart_Memories)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreHistoryStart_SchedulerJobsFullJournal)->Iterations(1)->Unit(benchmark::kMillisecond);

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
