// One chat turn's agent run on a store holding 10,000 finished runs (40,000
// events, 30,000 log lines) against the same turn on an empty store: the
// turn's steps (the session's active-run check, the start, the "responding"
// progress, the finish) alone, and the steps with the save that follows
// them. The goal is the large store within 1.5x of the empty one. Beside
// them, the store text written whole for each store: what a save costs
// before any file is touched.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app_state/app_store.h"
#include "app_state/store_save.h"
#include "bench_stores.h"
#include "runtime/agent_runs.h"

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

void BM_ChatTurnRunStepsAndSave(benchmark::State& state) {
  fs::path path = bench_store_path();
  auto store = fresh_store(static_cast<int>(state.range(0)));
  (void)persist_app_store(path, *store);
  int turn = 0;
  for (auto _ : state) {
    chat_turn_steps(*store, ++turn);
    benchmark::DoNotOptimize(persist_store_changes(path, *store).ok());
  }
}
BENCHMARK(BM_ChatTurnRunStepsAndSave)->Arg(0)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_StoreText(benchmark::State& state) {
  auto store = fresh_store(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(serialize_app_store(*store).size());
}
BENCHMARK(BM_StoreText)->Arg(0)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
