// Streaming a reply through the running generation's entry: 8-byte deltas
// grown in place in the entry, against appending the same bytes to one
// string, and against the whole-text update that copies everything received
// so far on every delta. The first two grow linearly with the reply.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "llm_transport/chat_runtime_entries.h"

namespace {

using namespace zarvo;

constexpr size_t kDelta = 8;

// One state for the whole run, in a folder of its own that is never written.
struct BenchState {
  BenchState() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-chat-stream-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    state = make_app_state(root / "zarvo-state.json", std::make_unique<AppStore>(), root);
  }
  ~BenchState() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
};

AppState& bench_state() {
  static BenchState holder;
  return *holder.state;
}

const std::string kPiece(kDelta, 'x');

void BM_StreamThroughRuntimeEntry(benchmark::State& run) {
  AppState& state = bench_state();
  const size_t deltas = static_cast<size_t>(run.range(0)) / kDelta;
  for (auto _ : run) {
    (void)begin_chat_runtime_entry(state, "bench");
    for (size_t i = 0; i < deltas; ++i) (void)stream_chat_runtime_partial(state, "bench", kPiece, i == 0);
  }
  run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * run.range(0));
  run.SetComplexityN(run.range(0));
}
BENCHMARK(BM_StreamThroughRuntimeEntry)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity();

void BM_AppendToOneString(benchmark::State& run) {
  const size_t deltas = static_cast<size_t>(run.range(0)) / kDelta;
  for (auto _ : run) {
    std::string reply;
    for (size_t i = 0; i < deltas; ++i) reply.append(kPiece);
    benchmark::DoNotOptimize(reply.data());
  }
  run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * run.range(0));
  run.SetComplexityN(run.range(0));
}
BENCHMARK(BM_AppendToOneString)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity();

// The whole reply so far handed over on every delta (kept to smaller replies:
// its cost grows with the square of the length).
void BM_WholeTextUpdate(benchmark::State& run) {
  AppState& state = bench_state();
  const size_t deltas = static_cast<size_t>(run.range(0)) / kDelta;
  for (auto _ : run) {
    (void)begin_chat_runtime_entry(state, "bench");
    std::string reply;
    for (size_t i = 0; i < deltas; ++i) {
      reply.append(kPiece);
      (void)update_chat_runtime_entry(state, "bench", true, reply, std::nullopt);
    }
  }
  run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * run.range(0));
  run.SetComplexityN(run.range(0));
}
BENCHMARK(BM_WholeTextUpdate)->RangeMultiplier(2)->Range(16 << 10, 128 << 10)->Complexity();

}  // namespace
