// A spawn of four children against the scripted provider on a store of
// 10,000 chat sessions, beside the same four generations run directly in
// sessions of their own. The goal is the spawn within 1.3x of the direct
// generations: the spawn's own records, events and waits cost little next
// to the turns.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "chat/chat_generation.h"
#include "subagents/spawn_subagents.h"
#include "support/fake_provider.h"
#include "support/session_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

// The 10,000 sessions are on the disk before the state is made from them, as
// a start finds them: the writer then writes what the runs change, not every
// session's files (which at the end of a run kept the program's exit waiting
// for minutes).
struct BenchHome {
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state = loaded_state();

  std::unique_ptr<AppState> loaded_state() {
    testing::write_session_home(env.app_data(), 10000, 2);
    auto store = std::make_unique<AppStore>(load_app_store(env.app_data() / "zarvo-state.json"));
    store->spaces = {SpaceRecord{"default", "默认空间", "1", "2"}};
    store->active_space_id = "default";
    store->settings = testing::official_provider_settings(provider);
    return make_app_state(env.app_data() / "zarvo-state.json", std::move(store), env.home() / ".zarvo");
  }
  // What the runs changed reaches the disk before the home goes.
  ~BenchHome() { (void)wait_for_store_writer(*state, kStoreExitWaitLimit); }
  void script_four() {
    std::vector<FakeReply> replies;
    for (int i = 0; i < 4; ++i)
      replies.push_back(testing::openai_text_reply(R"({"summary": "完成", "approved": true})"));
    provider.script(replies);
  }
};

const std::vector<std::string> kRoles{"role_a", "role_b", "role_c", "role_d"};

void BM_SpawnOfFourChildren(benchmark::State& state) {
  BenchHome home;
  int round = 0;
  for (auto _ : state) {
    home.script_four();
    SubagentSpawnRequest request;
    request.runtime_mode = "chat";
    request.task_id = "bench-parent-" + std::to_string(++round);
    request.route.goal = "基准";
    request.request_text = "基准";
    request.metadata = Json{{"subagentRoles", kRoles}};
    auto aggregate = spawn_subagents(*home.state, request);
    if (!aggregate) state.SkipWithError(aggregate.error().c_str());
  }
}
BENCHMARK(BM_SpawnOfFourChildren)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FourGenerationsDirect(benchmark::State& state) {
  BenchHome home;
  int round = 0;
  for (auto _ : state) {
    home.script_four();
    for (int i = 0; i < 4; ++i) {
      ChatGenerationRequest request(WorkOrigin::user());
      request.message = "基准";
      request.session_id = "bench-direct-" + std::to_string(++round);
      auto generation = run_chat_generation(home.state.get(), *home.state, request);
      if (!generation) state.SkipWithError(generation.error().c_str());
    }
  }
}
BENCHMARK(BM_FourGenerationsDirect)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarvo
