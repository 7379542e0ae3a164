// A start with a knowledge folder of 5,000 notes that did not change since
// the last start, against an empty home's start in the same run: the
// program's process CPU (every thread, user and system) over the first 5 s
// after exec of `zarvo --headless`, which answers "app:get-version" in that
// time, in turns, medians of five; the ratio notes/empty.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_save.h"
#include "bench_figures.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kNotes = 5000;
constexpr auto kWindow = std::chrono::seconds(5);

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A home whose default space's folder is `workspace`, with no daemon and the
// official service on the loopback.
bool write_home(const testing::TempEnv& env, const fs::path& workspace) {
  AppStore store = testing::initial_local_store();
  store.settings["workspace_dir"] = workspace.string();
  fs::create_directories(workspace);
  return persist_app_store(env.app_data() / "zarvo-state.json", store).ok();
}

// A captured Xiaohongshu note's folder, as a capture writes it.
void write_note(const fs::path& knowledge, int i) {
  const std::string id = "knowledge-bench-" + std::to_string(i);
  const std::string at = std::to_string(1'790'000'000'000LL + i);
  const fs::path folder = knowledge / "redbook" / id;
  write_text(folder / "meta.json",
             "{\"id\":\"" + id + "\",\"type\":\"xhs-note\",\"captureKind\":\"xhs-note\",\"title\":\"笔记 " +
                 std::to_string(i) + "\",\"sourceUrl\":\"https://x.example/n" + std::to_string(i) +
                 "\",\"dedupeKey\":\"platform:xiaohongshu:bench-" + std::to_string(i) +
                 "\",\"images\":[],\"tags\":[],\"createdAt\":\"" + at + "\",\"updatedAt\":\"" + at + "\"}");
  std::string body;
  for (int k = 0; k < 12; ++k) body += "今天分享一个收纳的小技巧，第 " + std::to_string(i) + " 篇。";
  write_text(folder / "content.md", body + "\n");
}

// The process's CPU (all its threads) in milliseconds, from /proc.
double process_cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  if (fields.size() < 13) return -1;
  const double ticks = std::stod(fields[11]) + std::stod(fields[12]);
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One start in the current environment: its CPU over the window after exec;
// -1 when it did not answer within the window.
double start_cpu_ms() {
  const auto started = Clock::now();
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  if (child.pid == 0) return -1;
  testing::send_line(child,
                     "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":null}}\n");
  std::string pending;
  const bool answered = testing::read_output_until(child, pending, "\"id\":1", kWindow);
  std::this_thread::sleep_until(started + kWindow);
  const double cpu = process_cpu_ms(child.pid);
  (void)testing::finish_headless(child);
  return answered ? cpu : -1;
}

// Each home once before the rounds, so the second start finds its notes
// indexed and unchanged; then the two starts in turns.
void BM_KnowledgeStart_UnchangedNotes(benchmark::State& bench) {
  testing::TempEnv empty_env;
  if (!write_home(empty_env, empty_env.root() / "ws")) return bench.SkipWithError("the empty home was not written");
  testing::TempEnv notes_env;
  const fs::path workspace = notes_env.root() / "ws";
  if (!write_home(notes_env, workspace)) return bench.SkipWithError("the home of notes was not written");
  for (int i = 0; i < kNotes; ++i) write_note(workspace / "knowledge", i);

  auto in_home = [](const testing::TempEnv& env) {
    ::setenv("HOME", env.home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", env.config_home().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (env.home() / ".local" / "share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (env.home() / ".cache").c_str(), 1);
  };
  in_home(empty_env);
  if (start_cpu_ms() < 0) return bench.SkipWithError("the empty home's start did not answer");
  in_home(notes_env);
  if (start_cpu_ms() < 0) return bench.SkipWithError("the start with notes did not answer");
  std::vector<double> empty, notes;
  for (auto _ : bench) {
    for (int round = 0; round < 5; ++round) {
      in_home(empty_env);
      empty.push_back(start_cpu_ms());
      in_home(notes_env);
      notes.push_back(start_cpu_ms());
    }
  }
  const double e = bench_median(empty), n = bench_median(notes);
  bench.counters["empty_start_cpu_ms"] = e;
  bench.counters["notes_start_cpu_ms"] = n;
  bench.counters["notes_per_empty"] = e > 0 ? n / e : -1;
  std::printf("start CPU over %llds: %d unchanged notes %.0f ms, empty home %.0f ms (%.2fx)\n",
              static_cast<long long>(kWindow.count()), kNotes, n, e, e > 0 ? n / e : -1);
}
BENCHMARK(BM_KnowledgeStart_UnchangedNotes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
