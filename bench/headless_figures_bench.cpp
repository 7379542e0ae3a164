// The program from outside, on an empty home and on homes of 10 and 10,000
// saved sessions of 20 messages each: the time from exec to the reply of the
// first call ("app:get-version"), and the CPU time of one chat turn against
// the scripted model on 127.0.0.1, its save included (from
// "chat:send-message" to 3 s after "chat:response-end", summed over every
// thread of the process). Each figure is the median of 3 runs; the ratios to
// the empty home are printed at the end.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_provider.h"
#include "bench_process_memory.h"
#include "bench_program.h"
#include "support/headless_child.h"
#include "support/official_chat_store.h"
#include "support/session_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRuns = 3;

// The CPU time of every thread of the process so far, in nanoseconds.
int64_t process_cpu_ns(pid_t pid) {
  int64_t total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    int64_t ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

bool read_until(testing::HeadlessChild& child, std::string& pending, const std::string& needle) {
  return testing::read_output_until(child, pending, needle, 30s);
}

void send(testing::HeadlessChild& child, const std::string& line) { testing::send_line(child, line); }

struct Home {
  testing::TempEnv env;
  testing::FakeProvider provider;

  explicit Home(int sessions) {
    testing::write_official_chat_store(env, provider);
    if (sessions > 0) testing::write_session_home(env.app_data(), sessions, 20, false);
    // One start first, so the home is in the form the program leaves it.
    run_start();
  }

  // Exec to the reply of "app:get-version", in milliseconds.
  double run_start() {
    auto started = Clock::now();
    testing::HeadlessChild child = testing::start_headless(bench_program());
    send(child, "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":null}}\n");
    std::string pending;
    bool answered = read_until(child, pending, "\"id\":1");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    (void)testing::finish_headless(child);
    return answered ? ms : -1;
  }

  // CPU milliseconds of one turn with its save.
  double run_turn(int n) {
    std::vector<std::string> events{testing::openai_delta_event({{"content", "好的，这是回答。"}}),
                                    testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()};
    // The reply, then the title request of a new session.
    provider.script({testing::FakeReply::sse(events), testing::FakeReply::json(testing::openai_json_answer("问候"))});
    testing::HeadlessChild child = testing::start_headless(bench_program());
    send(child, "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":null}}\n");
    std::string pending;
    read_until(child, pending, "\"id\":1");
    // Start-up's own background work settles first.
    std::this_thread::sleep_for(3s);
    int64_t before = process_cpu_ns(child.pid);
    send(child, testing::chat_send_line(2, "bench-turn-" + std::to_string(n), "你好"));
    bool ended = read_until(child, pending, "chat:response-end");
    std::this_thread::sleep_for(3s);
    int64_t after = process_cpu_ns(child.pid);
    (void)testing::finish_headless(child);
    return ended ? static_cast<double>(after - before) / 1e6 : -1;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::map<std::string, double>& figures() {
  static std::map<std::string, double> f;
  return f;
}

void BM_HeadlessStartAndTurn(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  Home home(sessions);
  std::vector<double> starts, turns;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) starts.push_back(home.run_start());
    for (int i = 0; i < kRuns; ++i) turns.push_back(home.run_turn(i));
    state.SetIterationTime(median(starts) / 1000);
  }
  state.counters["start_ms"] = median(starts);
  state.counters["turn_cpu_ms"] = median(turns);
  figures()["start " + std::to_string(sessions)] = median(starts);
  figures()["turn " + std::to_string(sessions)] = median(turns);
  if (sessions == 10000 && figures().count("start 0")) {
    std::printf("start with 10,000 sessions: %.1f ms against %.1f ms empty (%.2fx)\n", median(starts),
                figures()["start 0"], median(starts) / figures()["start 0"]);
    std::printf("turn CPU with 10,000 sessions: %.1f ms against %.1f ms empty (%.2fx)\n", median(turns),
                figures()["turn 0"], median(turns) / figures()["turn 0"]);
  }
}
BENCHMARK(BM_HeadlessStartAndTurn)
    ->Arg(0)
    ->Arg(10)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Prints a breakdown, largest first, with the total.
void print_breakdown(const std::string& title, const std::map<std::string, int64_t>& kb) {
  std::vector<std::pair<int64_t, std::string>> rows;
  int64_t total = 0, small = 0;
  for (const auto& [name, size] : kb) {
    total += size;
    if (size >= 512) rows.push_back({size, name});
    else small += size;
  }
  std::sort(rows.rbegin(), rows.rend());
  std::printf("%s: %.1f MB resident\n", title.c_str(), static_cast<double>(total) / 1024.0);
  for (const auto& [size, name] : rows)
    std::printf("  %8.1f MB  %s\n", static_cast<double>(size) / 1024.0, name.c_str());
  std::printf("  %8.1f MB  (the rest, each under 0.5 MB)\n", static_cast<double>(small) / 1024.0);
}

// What the back end holds resident when it answers the window's first call
// ("spaces:list") and at its peak in the 2 s after, on an empty home and on
// 10,000 saved sessions: the time the peak was reached (from exec) and the
// mappings' shares at the reply and at the end, as tables on the output.
void BM_HeadlessMemoryAtFirstReply(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  Home home(sessions);
  std::vector<double> at_reply, peaks, peak_at;
  std::map<std::string, int64_t> reply_breakdown, end_breakdown;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      const auto started = Clock::now();
      testing::HeadlessChild child = testing::start_headless(bench_program());
      int64_t peak = 0;
      double peak_ms = 0;
      auto sample = [&] {
        const int64_t kb = resident_kb(child.pid);
        if (kb > peak) {
          peak = kb;
          peak_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        }
        return kb;
      };
      send(child, "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"spaces:list\",\"payload\":{}}}\n");
      std::string pending;
      // The reply is read as the memory is sampled, so the peak before it
      // is seen too.
      while (!testing::read_output_until(child, pending, "\"id\":1", 5ms)) {
        sample();
        if (Clock::now() - started > 30s) break;
      }
      at_reply.push_back(static_cast<double>(sample()) / 1024.0);
      if (i == 0) reply_breakdown = resident_by_mapping(child.pid);
      const auto until = Clock::now() + 2s;
      while (Clock::now() < until) {
        sample();
        std::this_thread::sleep_for(5ms);
      }
      if (i == 0) end_breakdown = resident_by_mapping(child.pid);
      peaks.push_back(static_cast<double>(peak) / 1024.0);
      peak_at.push_back(peak_ms);
      (void)testing::finish_headless(child);
    }
    state.SetIterationTime(median(peak_at) / 1000);
  }
  state.counters["rss_at_first_reply_mb"] = median(at_reply);
  state.counters["peak_rss_mb"] = median(peaks);
  state.counters["peak_at_ms"] = median(peak_at);
  print_breakdown("back end, " + std::to_string(sessions) + " sessions, at its first reply", reply_breakdown);
  print_breakdown("back end, " + std::to_string(sessions) + " sessions, 2 s after its first reply", end_breakdown);
}
BENCHMARK(BM_HeadlessMemoryAtFirstReply)
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
