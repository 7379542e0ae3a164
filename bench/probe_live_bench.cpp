// The runtime probe's daemon client against a running zarvo: 200
// "app:get-version" calls through `send_real_ipc`, against the same 200
// requests written and read over raw sockets by the benchmark itself, in
// the same run and against the same app (a throwaway home's).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include "bench_files.h"
#include "bin/zarvo_runtime_probe/app_launch.h"
#include "bin/zarvo_runtime_probe/daemon_client.h"
#include "bin/zarvo_runtime_probe/loopback_socket.h"
#include "bin/zarvo_runtime_probe/probe_json.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCalls = 200;

struct RunningApp {
  RunningApp() : folder("probe-live") {
    probe::ProbeRoots roots{folder.root, folder.root, folder.root};
    probe::AppLaunchOptions launch;
    launch.isolated_home = true;
    launch.app_command = probe::default_app_command(ZARVO_PROGRAM);
    auto started = probe::start_desktop_app(roots, launch);
    if (!started) {
      error = started.error();
      return;
    }
    app = std::move(*started);
    if (probe::Status up = probe::wait_for_started_app(*app, daemon, 60); !up) {
      error = up.error();
      return;
    }
    auto read = probe::read_daemon_token(probe::daemon_token_path(*app->data_dir()));
    if (!read) error = read.error();
    else token = *read;
  }
  zarvo::BenchFolder folder;
  std::unique_ptr<probe::AppProcess> app;
  probe::DaemonAddress daemon{"127.0.0.1", 0};
  probe::DaemonToken token;
  std::string error;
};

RunningApp& running_app() {
  static RunningApp app;
  return app;
}

const std::string kBody = R"({"channel":"app:get-version","payload":{}})";

void BM_SendRealIpc200(benchmark::State& state) {
  RunningApp& app = running_app();
  if (!app.error.empty()) return state.SkipWithError(app.error.c_str());
  for (auto _ : state)
    for (int i = 0; i < kCalls; ++i) {
      auto answer = probe::send_real_ipc(app.daemon, "/api/ipc/invoke", kBody, app.token);
      if (!answer) return state.SkipWithError(answer.error().c_str());
      benchmark::DoNotOptimize(answer);
    }
  state.counters["calls"] = kCalls;
}
BENCHMARK(BM_SendRealIpc200)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RawSocket200(benchmark::State& state) {
  RunningApp& app = running_app();
  if (!app.error.empty()) return state.SkipWithError(app.error.c_str());
  std::string request = "POST /api/ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app.daemon.port) +
                        "\r\nContent-Type: application/json\r\nOrigin: http://127.0.0.1\r\nConnection: close\r\n"
                        "Content-Length: " +
                        std::to_string(kBody.size()) + "\r\nAuthorization: Bearer " + app.token.value + "\r\n\r\n" +
                        kBody;
  for (auto _ : state)
    for (int i = 0; i < kCalls; ++i) {
      auto socket = probe::connect_to({"127.0.0.1", app.daemon.port}, 5000ms);
      if (!socket) return state.SkipWithError(socket.error().c_str());
      if (!probe::send_all(*socket, request, 5000ms)) return state.SkipWithError("write failed");
      auto reply = probe::read_to_end(*socket, 5000ms, 1 << 20);
      if (!reply) return state.SkipWithError(reply.error().c_str());
      benchmark::DoNotOptimize(reply);
    }
  state.counters["calls"] = kCalls;
}
BENCHMARK(BM_RawSocket200)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
