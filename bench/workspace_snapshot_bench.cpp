// Loading a large space's snapshot (500 advisors, 5,000 work items, 100 rooms
// of 100 messages) against only reading the same files' bytes, so the cost of
// parsing and building the records shows beside the file system's.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_files.h"
#include "workspace/workspace_snapshot.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

// One space root for the whole run, removed at the end; every file it holds
// is listed for the bytes-only reading.
struct BenchSpace {
  BenchSpace() {
    for (int i = 0; i < 500; ++i) {
      std::string n = std::to_string(i);
      add(root / "advisors" / ("advisor-" + n) / "config.json",
          R"({"name":"Advisor )" + n +
              R"(","avatar":"🤖","personality":"calm and precise","systemPrompt":"You are advisor )" + n +
              R"(.","createdAt":"1700000000000","updatedAt":"17000000)" + n + R"("})");
    }
    for (int i = 0; i < 5000; ++i) {
      std::string n = std::to_string(i);
      add(root / "torvane" / "work-items" / ("work-" + n + ".json"),
          R"({"id":"work-)" + n + R"(","title":"Item )" + n +
              R"(","status":"pending","priority":1,"type":"task","refs":{"projectIds":["p"],"sessionIds":[],"taskIds":[]},"schedule":{"mode":"none"},"createdAt":"1700000000000","updatedAt":"17000)" +
              n + R"("})");
    }
    for (int r = 0; r < 100; ++r) {
      std::string room = R"({"id":"room-)" + std::to_string(r) +
                         R"(","name":"Room","advisorIds":["advisor-1"],"createdAt":"1","messages":[)";
      for (int m = 0; m < 100; ++m) {
        if (m) room += ",";
        room +=
            R"({"id":"m)" + std::to_string(m) +
            R"(","role":"advisor","advisorId":"advisor-1","content":"A message of ordinary length in a room.","timestamp":")" +
            std::to_string(1700000000000LL + m) + R"("})";
      }
      add(root / "chatrooms" / ("room-" + std::to_string(r) + ".json"), room + "]}");
    }
  }
  void add(const fs::path& path, const std::string& text) {
    write_bench_file(path, text);
    files.push_back(path);
  }
  BenchFolder folder{"snapshot"};
  const fs::path root = folder.root;
  std::vector<fs::path> files;
};

BenchSpace& bench_space() {
  static BenchSpace space;
  return space;
}

void BM_LoadWorkspaceSnapshot(benchmark::State& run) {
  BenchSpace& space = bench_space();
  for (auto _ : run) {
    WorkspaceSnapshot snapshot = load_workspace_snapshot(space.root);
    benchmark::DoNotOptimize(snapshot.work_items.data());
  }
}
BENCHMARK(BM_LoadWorkspaceSnapshot)->Unit(benchmark::kMillisecond);

void BM_ReadSameFilesBytes(benchmark::State& run) {
  BenchSpace& space = bench_space();
  for (auto _ : run) {
    size_t total = 0;
    for (const fs::path& file : space.files) {
      std::ifstream in(file, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      total += bytes.size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadSameFilesBytes)->Unit(benchmark::kMillisecond);

}  // namespace
