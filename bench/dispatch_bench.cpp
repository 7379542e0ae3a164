// Cost of a quick channel from window command to reply inside the process
// ("app:get-version" through `ipc_invoke`, one hand-off to the blocking pool),
// against the channel body called directly and the dispatcher alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_app_state.h"
#include "bench_figures.h"
#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "commands/dispatch.h"
#include "commands/system/app_channels.h"
#include "shell/window_commands.h"

namespace {

using namespace zarvo;

// One state for the whole run, in a folder of its own that is never written.
struct BenchApp {
  BenchApp() { app = ShellApp{home.state.get(), &services}; }
  BenchAppState home;
  AppState* state = home.state.get();
  BenchNoDesktop services;
  ShellApp app;
};

BenchApp& bench_app() {
  static BenchApp app;
  return app;
}

WindowCall version_call(std::atomic<int>& replies) {
  WindowCall call;
  call.command = "ipc_invoke";
  call.args = Json{{"channel", "app:get-version"}};
  call.reply = WindowReply([&replies](Result<Json> r) {
    benchmark::DoNotOptimize(r);
    replies.fetch_add(1, std::memory_order_release);
    replies.notify_one();
  });
  return call;
}

// Watches for the reply like a page's event loop that is waiting for it, so
// the figure is the back end's time and not this thread's wake-up.
void wait_for_replies(std::atomic<int>& replies, int count) {
  for (int spins = 0; replies.load(std::memory_order_acquire) < count; ++spins) {
    if (spins > 100000) {
      int seen = replies.load(std::memory_order_acquire);
      if (seen < count) replies.wait(seen);
    }
  }
}

void BM_ChannelBodyDirect(benchmark::State& state) {
  BenchApp& app = bench_app();
  Json payload;
  for (auto _ : state) benchmark::DoNotOptimize(app_get_version(*app.state, payload));
}
BENCHMARK(BM_ChannelBodyDirect);

void BM_DispatcherOnly(benchmark::State& state) {
  BenchApp& app = bench_app();
  Json payload;
  for (auto _ : state) benchmark::DoNotOptimize(dispatch_ipc_channel(*app.state, "app:get-version", payload));
}
BENCHMARK(BM_DispatcherOnly);

// One call at a time: the page waits for each reply before the next call.
void BM_WindowCommandToReply(benchmark::State& state) {
  BenchApp& app = bench_app();
  std::atomic<int> replies{0};
  int sent = 0;
  for (auto _ : state) {
    window_command_handler(app.app, version_call(replies));
    wait_for_replies(replies, ++sent);
  }
}
BENCHMARK(BM_WindowCommandToReply)->UseRealTime();

// Many calls in flight, as a busy page sends them; the figure is per call.
void BM_WindowCommandsInFlight(benchmark::State& state) {
  BenchApp& app = bench_app();
  const int batch = static_cast<int>(state.range(0));
  std::atomic<int> replies{0};
  int sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) window_command_handler(app.app, version_call(replies));
    wait_for_replies(replies, sent += batch);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_WindowCommandsInFlight)->Arg(1000)->UseRealTime();

}  // namespace
