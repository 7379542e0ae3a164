// "memory.list" through the agent's command tool (its checks included: the
// session's allowed list, the tool plan, the invoker and the result envelope)
// against the same channel through the dispatcher, on a store of 10,000 chat
// sessions and 200 memories, in the same run. The ratio of the two medians is
// the figure to read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_state/app_store.h"
#include "bench_stores.h"
#include "commands/dispatch.h"
#include "commands/workflow_channel_chain.h"
#include "tools/app_cli/operate_app_cli.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kSessions = 10000;
constexpr int kMemories = 200;

std::unique_ptr<AppState>& fixture() {
  static std::unique_ptr<AppState> state = [] {
    fs::path dir = fs::temp_directory_path() / "zarvo-command-tool-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto store = std::make_unique<AppStore>(store_with_sessions(kSessions, 2));
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->settings = Json{{"workspace_dir", (dir / "workspace").string()}};
    for (int i = 0; i < kMemories; ++i) {
      UserMemoryRecord m;
      m.id = "memory-" + std::to_string(1000 + i);
      m.content = "用户第" + std::to_string(i) + "条记录：周末喜欢露营";
      m.type = "preference";
      m.created_at = 1700000000000 + i;
      store->memories.push_back(std::move(m));
    }
    // The calling session lets the model list memories.
    store->chat_sessions.back().metadata = Json{{"allowedAppCliActions", {"memory.list", "memory.search"}}};
    auto made = make_app_state(dir / "zarvo-state.json", std::move(store), dir / "workspace");
    install_workflow_channel_chain_for_agent();
    return made;
  }();
  return state;
}

std::string calling_session() { return "session-" + std::to_string(1700000000000LL + kSessions - 1); }

void BM_MemoryListThroughCommandTool(benchmark::State& state) {
  AppState& app = *fixture();
  const InteractiveToolContext ctx{app, "chat", calling_session(), std::string("call-bench")};
  const Json request{{"action", "memory.list"}};
  size_t items = 0;
  for (auto _ : state) {
    auto r = operate_app_cli(ctx, request);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    items = r.value()["data"].size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_MemoryListThroughCommandTool)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MemoryListThroughDispatcher(benchmark::State& state) {
  AppState& app = *fixture();
  size_t items = 0;
  for (auto _ : state) {
    auto r = dispatch_ipc_channel(app, "memory:list", Json::object());
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    items = r.value().size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_MemoryListThroughDispatcher)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zarvo
