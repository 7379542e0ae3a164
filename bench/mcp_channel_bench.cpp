// One "mcp:call" echo as a caller of the headless shell makes it: the
// request line written to `zarvo --headless`'s input, timed to its reply line
// (the shell's reader, the window command, the hand-off to the blocking
// pool, the dispatcher, the server's session and pipe, the reply's writing),
// against the same "tools/call" line written on a bare pipe to another
// instance of the everything server and read back, each call alternated with
// one on the bare pipe in the same run. Both medians and their ratio; beside
// them the same echo through a process that only relays the pipe's bytes
// (`relay_p50_us`, and `relay_ratio` against the bare pipe): the least any
// program between the caller and the server adds, and `ratio_to_relay`, the
// channel's against it; and through a relay that also makes each answer as
// long as the channel's reply (which carries the session and the server's
// capabilities besides its answer): `padded_relay_p50_us` and
// `ratio_to_padded_relay`, the least a program in the middle that answers
// as the channel does adds; and through a relay that reads each request and
// answer as JSON and writes the channel's reply around the answer
// (`parsing_relay_p50_us`, `ratio_to_parsing_relay`), the least a program
// must do to answer as the channel does. Beside them the CPU time the
// program and the relay spent per call (`headless_cpu_us`, `relay_cpu_us`),
// and the tail: the channel's and the relay's 90th percentiles
// (`headless_p90_us`, `relay_p90_us`) and their ratio
// (`ratio_to_relay_p90`). With ZARVO_BENCH_SAMPLES naming a file, every
// call's five times go into it, one line per round (channel, bare, relay,
// padded relay, parsing relay, in microseconds), for a look at the whole
// distribution.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "bench_mcp_bare_server.h"
#include "bench_program.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the program's output until the whole line that begins with
// `start` has come (its line break included); its length in `bytes`, and
// the line itself in `kept` when one is given.
bool read_whole_reply(testing::HeadlessChild& child, std::string& pending, const std::string& start, size_t& bytes,
                      std::string* kept = nullptr) {
  size_t searched = 0;
  while (true) {
    const size_t found = pending.find(start, searched > start.size() ? searched - start.size() : 0);
    if (found != std::string::npos) {
      const size_t end = pending.find('\n', found);
      if (end != std::string::npos) {
        bytes = end - found;
        if (kept) kept->assign(pending, found, end - found);
        pending.erase(0, end + 1);
        return true;
      }
    } else {
      searched = pending.size();
    }
    char buffer[65536];
    const ssize_t n = ::read(child.out, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
}

// Ends the program: its input closed (it then ends its server's session and
// exits), killed only should it still run after a few seconds.
void end_headless(testing::HeadlessChild& child) {
  ::close(child.in);
  int status = 0;
  for (int i = 0; i < 300 && ::waitpid(child.pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(child.pid, &status, WNOHANG) == 0) {
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &status, 0);
  }
  ::close(child.out);
}

// The CPU time (user and system) a process has spent so far, in
// microseconds, from /proc (0 when it cannot be read).
double process_cpu_us(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double user = 0, system = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int at = 3; at <= 15 && fields >> field; ++at) {
    if (at == 14) user = std::stod(field);
    if (at == 15) system = std::stod(field);
  }
  return (user + system) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_McpCallOverHeadlessPipe(benchmark::State& bench) {
  testing::TempEnv env;
  testing::HeadlessChild child = testing::start_headless(bench_program());
  if (child.pid == 0) return bench.SkipWithError("zarvo --headless did not start");
  testing::HeadlessExchange added = testing::ask_channel(
      child, 1, "mcp:add",
      Json{{"name", "everything"}, {"command", "node"}, {"args", Json::array({kServer, "stdio"})}, {"enabled", true}});
  const Json value = added.reply.value("value", Json::object());
  const std::string server_id = value.value("server", Json::object()).value("id", "mcp-everything");
  const Json payload{{"serverId", server_id},
                     {"method", "tools/call"},
                     {"params", {{"name", "echo"}, {"arguments", {{"message", "hi"}}}}}};
  std::string pending;
  size_t reply_bytes = 0;
  auto request_line = [&](int id) {
    return "{\"id\":" + std::to_string(id) +
           ",\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"mcp:call\",\"payload\":" + payload.dump() + "}}\n";
  };
  std::string first_reply;
  auto channel_echo = [&](int id) {
    testing::send_line(child, request_line(id));
    return read_whole_reply(child, pending, "{\"id\":" + std::to_string(id) + ",", reply_bytes,
                            id == 2 ? &first_reply : nullptr);
  };
  BareServer bare;
  BareServer relayed(true);
  // The first call starts the server's session (and tells the reply's length).
  if (!start_bare_session(bare) || !start_bare_session(relayed) || !channel_echo(2)) {
    end_headless(child);
    return bench.SkipWithError("the everything server did not answer");
  }
  BareServer padded(true, reply_bytes);
  const Json first = Json::parse(first_reply, nullptr, false);
  const Json first_value = first.is_object() ? first.value("value", Json::object()) : Json::object();
  BareServer parsing(json_compact_text(first_value.value("capabilities", Json::object())),
                     json_compact_text(first_value.value("session", Json::object())));
  auto parsing_echo = [&](int id) {
    parsing.write_line(request_line(id));
    return parsing.read_line_with("{\"id\":" + std::to_string(id) + ",", "{\"id\":" + std::to_string(id) + "}");
  };
  if (!start_bare_session(padded) || !parsing_echo(2)) {
    end_headless(child);
    return bench.SkipWithError("the everything server did not answer");
  }
  std::vector<double> ours_us, bare_us, relay_us, padded_us, parsing_us;
  const double child_cpu = process_cpu_us(child.pid), relay_cpu = process_cpu_us(relayed.pid);
  int id = 3;
  for (auto _ : bench) {
    const auto start = Clock::now();
    if (!channel_echo(id)) {
      bench.SkipWithError("the channel's echo did not come");
      break;
    }
    const auto middle = Clock::now();
    if (!bare_echo(bare, static_cast<uint64_t>(id))) {
      bench.SkipWithError("the bare server ended");
      break;
    }
    const auto end = Clock::now();
    if (!bare_echo(relayed, static_cast<uint64_t>(id))) {
      bench.SkipWithError("the relayed server ended");
      break;
    }
    const auto relay_end = Clock::now();
    if (!bare_echo(padded, static_cast<uint64_t>(id))) {
      bench.SkipWithError("the padded relay's server ended");
      break;
    }
    const auto padded_end = Clock::now();
    if (!parsing_echo(id)) {
      bench.SkipWithError("the parsing relay's server ended");
      break;
    }
    const auto parsing_end = Clock::now();
    ++id;
    ours_us.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
    bare_us.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
    relay_us.push_back(std::chrono::duration<double, std::micro>(relay_end - end).count());
    padded_us.push_back(std::chrono::duration<double, std::micro>(padded_end - relay_end).count());
    parsing_us.push_back(std::chrono::duration<double, std::micro>(parsing_end - padded_end).count());
  }
  const double calls = static_cast<double>(std::max<size_t>(ours_us.size(), 1));
  bench.counters["headless_cpu_us"] = (process_cpu_us(child.pid) - child_cpu) / calls;
  bench.counters["relay_cpu_us"] = (process_cpu_us(relayed.pid) - relay_cpu) / calls;
  report_against_bare(bench, "headless", ours_us, bare_us);
  const double bare_p50 = bench_median(bare_us), relay_p50 = bench_median(relay_us);
  const double ours_p50 = bench_median(ours_us), padded_p50 = bench_median(padded_us);
  bench.counters["relay_p50_us"] = relay_p50;
  bench.counters["relay_ratio"] = bare_p50 > 0 ? relay_p50 / bare_p50 : 0;
  bench.counters["ratio_to_relay"] = relay_p50 > 0 ? ours_p50 / relay_p50 : 0;
  bench.counters["padded_relay_p50_us"] = padded_p50;
  bench.counters["ratio_to_padded_relay"] = padded_p50 > 0 ? ours_p50 / padded_p50 : 0;
  bench.counters["reply_bytes"] = static_cast<double>(reply_bytes);
  const double parsing_p50 = bench_median(parsing_us);
  bench.counters["parsing_relay_p50_us"] = parsing_p50;
  bench.counters["ratio_to_parsing_relay"] = parsing_p50 > 0 ? ours_p50 / parsing_p50 : 0;
  const double ours_p90 = bench_percentile(ours_us, 90), relay_p90 = bench_percentile(relay_us, 90);
  bench.counters["headless_p90_us"] = ours_p90;
  bench.counters["relay_p90_us"] = relay_p90;
  bench.counters["ratio_to_relay_p90"] = relay_p90 > 0 ? ours_p90 / relay_p90 : 0;
  if (const char* samples = std::getenv("ZARVO_BENCH_SAMPLES"); samples && *samples) {
    std::ofstream out(samples, std::ios::app);
    for (size_t i = 0; i < ours_us.size(); ++i)
      out << ours_us[i] << ' ' << bare_us[i] << ' ' << relay_us[i] << ' ' << padded_us[i] << ' ' << parsing_us[i]
          << '\n';
  }
  end_headless(child);
}
// Timed by the clock: the calls wait on the processes.
BENCHMARK(BM_McpCallOverHeadlessPipe)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

}  // namespace
}  // namespace zarvo
