// A video analysis answered from the workspace's cache against the floor of
// what it must do: `sha256sum` of the same 60 MiB file, run as a program in
// the same run, alternating. A hit still hashes the whole file (the key is
// its content), so the ratio says how much the rest costs: the settings,
// the checks of the path and the cache file's read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>

#include "app_state/workspace.h"
#include "bench_figures.h"
#include "helpers/child_process.h"
#include "helpers/file_hash.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/video_analysis.h"
#include "tools/app_cli/video_analysis_proxy.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kVideoBytes = 60u << 20;

void BM_VideoAnalyzeCacheHitAgainstSha256sum(benchmark::State& bench) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"video_analysis_endpoint", "http://127.0.0.1:9/v1"},
                                                      {"video_analysis_model", "vision-1"}});
  const fs::path root = workspace_root(*state).value();
  const fs::path clip = root / "clips" / "long.mp4";
  fs::create_directories(clip.parent_path());
  {
    std::string bytes(kVideoBytes, '\0');
    std::mt19937_64 random(7);
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      uint64_t word = random();
      std::memcpy(bytes.data() + i, &word, 8);
    }
    std::ofstream(clip, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The stored analysis a first call would have left (its endpoint is never
  // asked: a miss would fail, and the run with it).
  const std::string hash = sha256_file_hex(clip).value().substr(0, 16);
  const std::string key = video_analysis_cache_key(hash, kVideoBytes, "summary", "vision-1", "");
  const HeldFolder cache = held_workspace_folder(*state, fs::path(".zarvo") / "video-analysis-cache").value();
  write_json_cache(cache, key + ".json", Json{{"analysisId", "video-analysis-1"}, {"result", {{"summary", "stored"}}}});
  const Json payload = {{"path", "clips/long.mp4"}};

  ChildProcessRequest sha256sum;
  sha256sum.argv = {"sha256sum", clip.string()};
  std::vector<double> ours_us, bare_us;
  for (auto _ : bench) {
    auto start = Clock::now();
    auto hit = app_cli_video_analyze(*state, payload);
    ours_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!hit.ok() || hit.value().value("cacheHit", false) != true) {
      bench.SkipWithError("the analysis was not answered from the cache");
      return;
    }
    start = Clock::now();
    auto run = run_child_process(sha256sum);
    bare_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!run.ok() || !run->success()) {
      bench.SkipWithError("sha256sum failed");
      return;
    }
  }
  const double ours = bench_median(ours_us), bare = bench_median(bare_us);
  bench.counters["cache_hit_p50_us"] = ours;
  bench.counters["sha256sum_p50_us"] = bare;
  bench.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_VideoAnalyzeCacheHitAgainstSha256sum)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
