// One chat turn's agent run on a store holding 10,000 finished runs (40,000
// events, 30,000 log lines) against the same turn on an empty store: the
// turn's steps (the session's active-run check, the start, the "responding"
// progress, the finish) alone, and the steps with the save that follows
// them (through the background store writer, as a chat turn saves). The goal
// is the large store within 1.5x of the empty one. The writer turns into
// text only the run records the turn changed, but it still writes, flushes
// and replaces the whole store file (about 26 MB at 10,000 runs), which is
// most of the large store's figure. Beside them, the store text written
// whole for each store: what a save would cost without the held texts,
// before any file is touched.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "bench_stores.h"
#include "commands/agent_runs/agent_run_channels.h"
#include "agent_runs/agent_runs.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

fs::path bench_store_path() {
  fs::path dir = fs::temp_directory_path() / "zarvo-agent-runs-bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "Zarvo");
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  return dir / "Zarvo" / "zarvo-state.json";
}

const std::vector<std::string_view> kChatSources{"chat", "runtime-query"};

void chat_turn_steps(AppStore& store, int turn) {
  std::string session = "session-bench";
  benchmark::DoNotOptimize(find_agent_run_for_session(store, session, kChatSources));
  AgentRunStart start;
  start.source = "chat";
  start.runtime_mode = "default";
  start.session_id = session;
  start.input_summary = "再补充预算部分";
  start.metadata = Json{{"requestId", "chat:send:" + std::to_string(turn)}, {"channel", "chat:send-message"}};
  AgentRunRecord run = start_agent_run(store, start);
  record_agent_run_progress(store, run.id, "responding", std::string("agent loop running"), std::nullopt);
  finish_agent_run(store, run.id, "completed", std::string("chat response completed"), std::nullopt);
}

// A store of its own for each benchmark: the turns of one add to it.
std::unique_ptr<AppStore> fresh_store(int runs) { return std::make_unique<AppStore>(store_with_finished_runs(runs)); }

void BM_ChatTurnRunSteps(benchmark::State& state) {
  auto store = fresh_store(static_cast<int>(state.range(0)));
  int turn = 0;
  for (auto _ : state) chat_turn_steps(*store, ++turn);
}
// A fixed number of turns, so the empty store stays small (at most 2,000 runs).
BENCHMARK(BM_ChatTurnRunSteps)->Arg(0)->Arg(10000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The save a chat turn makes: its change goes through `change_store`, which
// schedules the background writer, and the turn waits for that writer to
// finish the pass. The writer's quiet period and longest delay are cut to
// 1 ms, so the figure is the pass's own work, not its coalescing wait (the
// same at every size); the pass runs on the writer's thread, so the figure
// is wall time.
void BM_ChatTurnRunStepsAndSave(benchmark::State& state) {
  fs::path path = bench_store_path();
  auto store = fresh_store(static_cast<int>(state.range(0)));
  (void)persist_app_store(path, *store);
  std::unique_ptr<AppState> app = make_app_state(path, std::move(store), path.parent_path() / "workspace");
  app->store_writer->quiet_period = std::chrono::milliseconds(1);
  app->store_writer->longest_delay = std::chrono::milliseconds(1);
  int turn = 0;
  for (auto _ : state) {
    ++turn;
    (void)change_store(*app, [&](AppStore& s) {
      chat_turn_steps(s, turn);
      return true;
    });
    benchmark::DoNotOptimize(wait_for_store_writer(*app, kStoreExitWaitLimit));
  }
  wait_for_store_writer(*app, kStoreExitWaitLimit);
}
BENCHMARK(BM_ChatTurnRunStepsAndSave)->Arg(0)->Arg(10000)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StoreText(benchmark::State& state) {
  auto store = fresh_store(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(serialize_app_store(*store).size());
}
BENCHMARK(BM_StoreText)->Arg(0)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// "agent-runs:events" of one run (the newest, whose events a window shows
// while it runs) at 10, 1,000 and 10,000 runs kept: the goal is flat.
void BM_RunEventsChannel(benchmark::State& state) {
  const int runs = static_cast<int>(state.range(0));
  auto store = fresh_store(runs);
  const std::string run_id = store->agent_runs[store->agent_runs.size() / 2].id;
  (void)bench_store_path();
  std::unique_ptr<AppState> app =
      make_app_state(fs::temp_directory_path() / "zarvo-agent-runs-bench" / "Zarvo" / "zarvo-state.json",
                     std::move(store), fs::temp_directory_path() / "zarvo-agent-runs-bench");
  const Json payload{{"runId", run_id}};
  for (auto _ : state) {
    auto events = agent_runs_events(*app, payload);
    if (!events.ok() || events->size() != 4) state.SkipWithError("the run's events were not listed");
    benchmark::DoNotOptimize(events);
  }
}
BENCHMARK(BM_RunEventsChannel)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvo
