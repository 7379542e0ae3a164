// The runtime probe's run-all with 20 repetitions, in process (every
// scenario body, its children and fixture servers, and its three files),
// against writing the same number of transcripts, bundles and reports with
// the probe's JSON layer alone: what the scenarios cost above their files.
#include <benchmark/benchmark.h>

#include "bench_files.h"
#include "bin/zarvo_runtime_probe/probe_records.h"
#include "bin/zarvo_runtime_probe/scenario_runner.h"
#include "bin/zarvo_runtime_probe/source_modules.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kRepeat = 20;

// The files and folders the scenarios look for, empty.
void make_source_layout(const fs::path& root) {
  zarvo::write_bench_file(root / probe::kDesktopManifest, "project(zarvo)\n");
  zarvo::write_bench_file(root / probe::kDesktopEntrySource, "int main() {}\n");
  for (const probe::SourceModule& row : probe::source_modules()) {
    fs::path at = root / std::string(row.path);
    if (at.has_extension()) zarvo::write_bench_file(at, "");
    else fs::create_directories(at);
  }
}

void BM_ProbeRunAllRepeat20(benchmark::State& state) {
  zarvo::BenchFolder folder("probe-run-all");
  make_source_layout(folder.root);
  size_t round = 0;
  for (auto _ : state) {
    probe::ProbeRoots roots{folder.root, folder.root, folder.root / ("out" + std::to_string(round++))};
    fs::create_directories(roots.output_root);
    for (std::string_view name : probe::scenario_names()) {
      probe::RunScenarioOptions options;
      options.scenario = std::string(name);
      for (uint64_t i = 0; i < kRepeat; ++i) {
        probe::Result<probe::ProbeReport> report = probe::run_mock_scenario(roots, options, i);
        if (!report) state.SkipWithError(report.error().c_str());
      }
    }
  }
  state.counters["runs"] = static_cast<double>(probe::scenario_names().size() * kRepeat);
}
BENCHMARK(BM_ProbeRunAllRepeat20)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same number of runs' files, from one stored report, through the JSON layer alone.
void BM_ProbeRunFilesOnly(benchmark::State& state) {
  zarvo::BenchFolder folder("probe-files");
  make_source_layout(folder.root);
  probe::ProbeRoots seed{folder.root, folder.root, folder.root / "seed"};
  fs::create_directories(seed.output_root);
  probe::RunScenarioOptions options;
  options.scenario = "wander-loop";
  probe::Result<probe::ProbeReport> report = probe::run_mock_scenario(seed, options, 0);
  if (!report) {
    state.SkipWithError(report.error().c_str());
    return;
  }
  size_t runs = probe::scenario_names().size() * kRepeat, round = 0;
  for (auto _ : state) {
    fs::path out = folder.root / ("out" + std::to_string(round++));
    for (size_t i = 0; i < runs; ++i) {
      fs::path run = out / std::to_string(i);
      fs::create_directories(run / "session-transcripts");
      fs::create_directories(run / "session-bundles");
      std::string lines;
      for (int line = 0; line < 3; ++line) {
        probe::ProbeTranscriptLine l{report->run_id, report->session_id, "events",
                                     probe::to_value(*report).at("events"), probe::now_ms()};
        lines += probe::compact_json(probe::to_direct(l)).value() + "\n";
      }
      (void)probe::write_file_whole(run / "session-transcripts" / "t.jsonl", lines);
      (void)probe::write_json_file(run / "session-bundles" / "b.json", probe::bundle_value(*report));
      (void)probe::write_json_file(run / "report.json", probe::to_value(*report));
    }
  }
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_ProbeRunFilesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
