// Memory search over 10,000 memories: the full-text index search (freshness
// check included) against a plain scan of the same texts by the store search,
// on the same snapshot in the same run. The median of the repetitions is the
// figure to read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "bench_stores.h"
#include "app_state/store_access.h"
#include "memory/memory_index_search.h"
#include "memory/memory_store.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kMemories = 10000;
const char* const kTopics[] = {"露营", "咖啡", "跑步", "摄影", "旅行", "阅读", "编程", "烹饪", "音乐", "园艺"};

std::vector<UserMemoryRecord> bench_memories() {
  std::vector<UserMemoryRecord> out;
  out.reserve(kMemories);
  for (int i = 0; i < kMemories; ++i) {
    UserMemoryRecord m;
    m.id = "memory-" + std::to_string(1000000 + i);
    const std::string topic = kTopics[i % 10];
    // One memory in a hundred names the rare word the queries look for.
    m.content = "用户第" + std::to_string(i) + "条记录：周末喜欢" + topic + "，偏好 plan item " +
                std::to_string(i % 37) + (i % 100 == 7 ? " 雪山露营装备" : " 日常安排");
    m.type = i % 3 == 0 ? "preference" : "fact";
    m.tags = {topic, "tag" + std::to_string(i % 50)};
    m.created_at = 1700000000000 + i;
    out.push_back(std::move(m));
  }
  return out;
}

struct Fixture {
  std::unique_ptr<AppState> state;
  std::vector<UserMemoryRecord> memories;
};

Fixture& fixture() {
  static Fixture f = [] {
    fs::path dir = fs::temp_directory_path() / "zarvo-memory-search-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto store = store_with_one_space(dir);
    store->memories = bench_memories();
    Fixture out;
    out.memories = store->memories;
    out.state = make_app_state(dir / "zarvo-state.json", std::move(store), dir / "workspace");
    (void)sync_memory_index(*out.state);
    return out;
  }();
  return f;
}

void BM_SearchMemoriesIndex(benchmark::State& state) {
  Fixture& f = fixture();
  MemoryQuery query{"雪山露营装备", 50};
  size_t found = 0;
  for (auto _ : state) {
    auto items = search_memories(*f.state, query);
    found = items.ok() ? items.value().size() : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchMemoriesIndex)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SearchStoreMemoriesScan(benchmark::State& state) {
  Fixture& f = fixture();
  size_t found = 0;
  for (auto _ : state) {
    auto snapshot = snapshot_memory_records(*f.state);
    found = search_store_memories(snapshot.value(), "雪山露营装备").size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchStoreMemoriesScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zarvo
