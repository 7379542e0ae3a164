// One "tools/call" of the everything server's echo tool through
// `call_mcp_tool` (session reused, the time-out and the session lock
// included), against a bare loop that writes the same request line to
// another instance of the server and reads its answer line; and the same
// echo as the window sends it ("ipc_invoke" of "mcp:call": the window
// command, the blocking pool, the dispatcher, the server's record, the
// session and the reply), each call alternated with one on the bare pipe in
// the same run, reporting both medians and their ratio; and that echo through
// the dispatcher on the calling thread, against the bare pipe the same way.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "bench_figures.h"
#include "bench_mcp_bare_server.h"
#include "commands/dispatch.h"
#include "mcp/mcp_launch_approval.h"
#include "mcp/mcp_manager.h"
#include "shell/window_commands.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

McpServerRecord everything() {
  McpServerRecord record;
  record.id = "everything";
  record.name = "everything";
  record.enabled = true;
  record.transport = "stdio";
  record.command = "node";
  record.args = std::vector<std::string>{kServer, "stdio"};
  return record;
}

void BM_CallMcpToolEcho(benchmark::State& bench) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const McpServerRecord record = everything();
  (void)approve_mcp_server_launch(record);
  McpToolDescriptor echo;
  echo.server_id = record.id;
  echo.raw_tool_name = "echo";
  const Json arguments{{"message", "hi"}};
  if (!call_mcp_tool(*state, {record}, echo, arguments).ok()) {
    bench.SkipWithError("the everything server did not answer");
    return;
  }
  for (auto _ : bench) {
    auto answer = call_mcp_tool(*state, {record}, echo, arguments);
    if (!answer.ok()) bench.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
  (void)disconnect_all_mcp_sessions(*state);
}
BENCHMARK(BM_CallMcpToolEcho)->Unit(benchmark::kMicrosecond);

void BM_BareLoopEcho(benchmark::State& bench) {
  BareServer server;
  if (!start_bare_session(server)) {
    bench.SkipWithError("the everything server did not answer");
    return;
  }
  uint64_t id = 2;
  for (auto _ : bench) {
    if (!bare_echo(server, id++)) {
      bench.SkipWithError("the server ended");
      return;
    }
  }
}
BENCHMARK(BM_BareLoopEcho)->Unit(benchmark::kMicrosecond);

// One "mcp:call" as the window sends it, waited for as the page waits for
// its reply; the reply's "success" when it came.
bool window_mcp_echo(const ShellApp& app, const Json& args) {
  std::atomic<int> state{0};
  WindowCall call;
  call.command = "ipc_invoke";
  call.args = args;
  call.reply = WindowReply([&state](Result<Json> r) {
    const bool ok = r.ok() && r.value().is_object() && r.value().value("success", false);
    state.store(ok ? 1 : 2, std::memory_order_release);
    state.notify_one();
  });
  if (!window_command_handler(app, std::move(call))) return false;
  for (int seen; (seen = state.load(std::memory_order_acquire)) == 0;) state.wait(seen);
  return state.load() == 1;
}

// Adds the everything server as the window adds one (approved, switched on)
// and answers the "mcp:call" payload of one echo; none when it failed.
std::optional<Json> add_everything_echo(AppState& state, benchmark::State& bench) {
  auto added = dispatch_ipc_channel(
      state, "mcp:add",
      Json{{"name", "everything"}, {"command", "node"}, {"args", Json::array({kServer, "stdio"})}, {"enabled", true}});
  if (!added.ok()) {
    bench.SkipWithError(added.error().c_str());
    return std::nullopt;
  }
  const std::string server_id = added.value().value("server", Json::object()).value("id", "mcp-everything");
  return Json{{"serverId", server_id},
              {"method", "tools/call"},
              {"params", {{"name", "echo"}, {"arguments", {{"message", "hi"}}}}}};
}

// Each iteration one echo through `ours`, then one on the bare pipe;
// reported as "<label>_p50_us" against "bare_p50_us".
void alternate_with_bare_pipe(benchmark::State& bench, const std::string& label, const std::function<bool()>& ours) {
  BareServer bare;
  if (!start_bare_session(bare) || !ours()) {
    bench.SkipWithError("the everything server did not answer");
    return;
  }
  std::vector<double> ours_us, bare_us;
  uint64_t id = 2;
  for (auto _ : bench) {
    auto start = std::chrono::steady_clock::now();
    if (!ours()) {
      bench.SkipWithError("the channel's echo failed");
      break;
    }
    auto middle = std::chrono::steady_clock::now();
    if (!bare_echo(bare, id++)) {
      bench.SkipWithError("the bare server ended");
      break;
    }
    auto end = std::chrono::steady_clock::now();
    ours_us.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
    bare_us.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
  }
  report_against_bare(bench, label, ours_us, bare_us);
}

void BM_McpCallChannelAgainstBarePipe(benchmark::State& bench) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  BenchNoDesktop services;
  const ShellApp app{state.get(), &services};
  const std::optional<Json> payload = add_everything_echo(*state, bench);
  if (!payload) return;
  const Json args{{"channel", "mcp:call"}, {"payload", *payload}};
  alternate_with_bare_pipe(bench, "channel", [&] { return window_mcp_echo(app, args); });
  (void)disconnect_all_mcp_sessions(*state);
}
// Timed by the clock: the calls wait on the server, so their CPU time would
// stretch each run to minutes.
BENCHMARK(BM_McpCallChannelAgainstBarePipe)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

// The same echo through the dispatcher on the calling thread (no window
// command, no blocking pool, no reply hand-off), alternated with the bare
// pipe: what the channel costs before the threads the window adds.
void BM_McpCallDispatchAgainstBarePipe(benchmark::State& bench) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const std::optional<Json> payload = add_everything_echo(*state, bench);
  if (!payload) return;
  alternate_with_bare_pipe(bench, "dispatch", [&] {
    auto reply = dispatch_ipc_channel(*state, "mcp:call", *payload);
    return reply.ok() && reply.value().value("success", false);
  });
  (void)disconnect_all_mcp_sessions(*state);
}
BENCHMARK(BM_McpCallDispatchAgainstBarePipe)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

}  // namespace
}  // namespace zarvo
