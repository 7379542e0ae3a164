// The window from outside, in one run under one virtual X display (Xvfb):
// the time from exec to the first reply the program gives its page through
// the script bridge, and the peak resident memory of its whole process tree
// (the program and WebKit's web and network processes), for the zarvo
// window on an empty home and on a home of 10,000 saved sessions of 20
// messages, against a bare WebKitGTK shell whose page calls back once
// (bench/window/bare_webkit_shell.cpp). The first reply is noted by a small
// preloaded library (bench/window/first_reply_probe.cpp), so neither program
// is changed for the measurement. Each figure is the median of 5 runs; the
// ratios to the shell are counters and are printed at the end, beside the
// peak memory of the back end alone (`zarvo --headless` on the same home up
// to its answer to the window's first call): the bare shell plus that is the
// least a window holding the back end in its process can take. Beside it, the
// bare shell shows the built front end's page with no program behind it
// (`shell_page_peak_rss_mb`): what the page alone costs WebKit's processes,
// so that plus the back end alone (`<home>_page_rss_floor_ratio`) is the least
// this window can take whatever the program does. The peaks of
// the tree's parts are counters too (`<home>_program_peak_mb`, `_web_` for
// WebKit's web process, `_other_` for the rest), to tell which process a
// home's difference lands in. So is the processor time the whole tree had
// used by the first reply (`<home>_cpu_by_first_reply_ms`, and its ratio to
// the shell's): on a busy machine what the tree does meanwhile competes with
// the page for the processor. Beside them,
// the time to open WebKitGTK as the program opens its window module (a
// headless start must never load it, so the window cannot link it): from a
// bare process and from one linked with the program's libraries, which every
// symbol lookup of the opened libraries searches first
// (bench/window/dlopen_timer.cpp); what that scope adds, on top of the bare
// shell's first reply, is the least the program's first reply can take; the
// number of shared objects the back end has mapped once it answered is
// printed beside it.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process_memory.h"
#include "bench_program.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/official_chat_store.h"
#include "support/session_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRuns = 5;

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The virtual display, for the whole run.
struct VirtualDisplay {
  pid_t pid = 0;
  std::string name;

  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x900x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (!number.empty()) name = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Every process whose parent chain reaches `root`, `root` included.
std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  DIR* proc = ::opendir("/proc");
  if (!proc) return {root};
  while (const dirent* e = ::readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[pid] = ppid;
  }
  ::closedir(proc);
  std::vector<pid_t> tree;
  for (const auto& [pid, ppid] : parent) {
    pid_t at = pid;
    for (int hops = 0; hops < 64 && at > 1; ++hops) {
      if (at == root) {
        tree.push_back(pid);
        break;
      }
      auto up = parent.find(at);
      if (up == parent.end()) break;
      at = up->second;
    }
  }
  return tree;
}

// The short name of a process ("zarvo", "WebKitWebProces", ...).
std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Which part of the window's process tree a process is: the program itself,
// WebKit's web process (the page), or any other (the network process, the
// program's children).
std::string process_part(pid_t pid, pid_t root) {
  if (pid == root) return "program";
  return process_name(pid).rfind("WebKitWebProces", 0) == 0 ? "web" : "other";
}

// The processor time (user and system) of a process and of the children it
// has reaped, in milliseconds.
struct ProcessCpu {
  double own_ms = 0;
  double reaped_ms = 0;
};

ProcessCpu process_cpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  ProcessCpu cpu;
  if (!std::getline(stat, line)) return cpu;
  auto close = line.rfind(')');
  if (close == std::string::npos) return cpu;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  // After the state: utime, stime, cutime, cstime are fields 12 to 15 of
  // the line, 11 to 14 here.
  if (fields.size() < 15) return cpu;
  const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  cpu.own_ms = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * tick_ms;
  cpu.reaped_ms = (std::atof(fields[13].c_str()) + std::atof(fields[14].c_str())) * tick_ms;
  return cpu;
}

struct WindowFigures {
  double first_reply_ms = -1;
  // The processor time the whole tree had used when the first reply was
  // noted: the live processes' own and what each had reaped (the program's
  // short-lived children, curl among them).
  double cpu_by_first_reply_ms = -1;
  double peak_rss_mb = -1;
  // The peak of each part of the tree on its own (`process_part`).
  std::map<std::string, double> part_peak_mb;
};

// Starts `argv` on the display, waits for its first bridge reply (at most
// 60 s), keeps sampling its process tree's memory 2 s more, then ends it
// politely (and for good after 10 s).
WindowFigures run_window(const std::vector<std::string>& argv, const std::string& display, const fs::path& probe,
                         const fs::path& folder) {
  const fs::path mark = folder / "first-reply.txt";
  std::error_code ec;
  fs::remove(mark, ec);
  const int64_t started = monotonic_ns();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    ::setenv("LD_PRELOAD", probe.c_str(), 1);
    ::setenv("ZARVO_BENCH_FIRST_REPLY_FILE", mark.c_str(), 1);
    std::string out = (folder / "window-out.txt").string();
    (void)!std::freopen(out.c_str(), "a", stdout);
    (void)!std::freopen(out.c_str(), "a", stderr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  WindowFigures figures;
  int64_t peak_kb = 0;
  std::map<std::string, int64_t> part_peak_kb;
  int64_t replied_at = 0;
  const int64_t give_up = started + 60'000'000'000LL;
  while (monotonic_ns() < give_up) {
    int64_t total = 0;
    std::map<std::string, int64_t> parts;
    for (pid_t p : process_tree(pid)) {
      const int64_t kb = resident_kb(p);
      total += kb;
      parts[process_part(p, pid)] += kb;
    }
    peak_kb = std::max(peak_kb, total);
    for (const auto& [part, kb] : parts) part_peak_kb[part] = std::max(part_peak_kb[part], kb);
    if (!replied_at) {
      std::ifstream in(mark);
      long long at = 0;
      if (in >> at) {
        replied_at = at;
        figures.first_reply_ms = static_cast<double>(at - started) / 1e6;
        figures.cpu_by_first_reply_ms = 0;
        for (pid_t p : process_tree(pid)) {
          const ProcessCpu cpu = process_cpu(p);
          figures.cpu_by_first_reply_ms += cpu.own_ms + cpu.reaped_ms;
        }
      }
    } else if (monotonic_ns() > replied_at + 2'000'000'000LL) {
      break;
    }
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = 0;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  figures.peak_rss_mb = static_cast<double>(peak_kb) / 1024.0;
  for (const auto& [part, kb] : part_peak_kb) figures.part_peak_mb[part] = static_cast<double>(kb) / 1024.0;
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 1000 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
    if (::kill(pid, 0) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  return figures;
}

// The shared objects mapped into a process now: each is searched by every
// symbol lookup of the libraries the window module opens after them.
int shared_objects(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> objects;
  std::string line;
  while (std::getline(maps, line)) {
    auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    auto name = path.substr(path.rfind('/') + 1);
    if (name.find(".so") != std::string::npos) objects.insert(path);
  }
  return static_cast<int>(objects.size());
}

// The back end alone on the same home: the peak resident memory of
// `zarvo --headless` (and any child it starts) from its start until 2 s after
// it answered the window's first call, "spaces:list". What a window adds to
// the bare shell can be no less than this. `objects` gets the shared objects
// the program has mapped once it answered.
double headless_peak_rss_mb(int* objects = nullptr) {
  testing::HeadlessChild child = testing::start_headless(bench_program());
  if (child.pid <= 0) return -1;
  int64_t peak_kb = 0;
  auto sample = [&] {
    int64_t total = 0;
    for (pid_t p : process_tree(child.pid)) total += resident_kb(p);
    peak_kb = std::max(peak_kb, total);
  };
  sample();
  (void)testing::ask_channel(child, 1, "spaces:list", Json::object());
  if (objects) *objects = shared_objects(child.pid);
  const int64_t until = monotonic_ns() + 2'000'000'000LL;
  while (monotonic_ns() < until) {
    sample();
    std::this_thread::sleep_for(10ms);
  }
  (void)testing::finish_headless(child);
  return static_cast<double>(peak_kb) / 1024.0;
}

// The milliseconds the helper `timer` took to open WebKitGTK, or -1.
double webkit_open_ms(const char* timer) {
  std::string command = std::string(timer) + " libwebkit2gtk-4.1.so.0";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return -1;
  double ms = -1;
  if (std::fscanf(out, "%lf", &ms) != 1) ms = -1;
  return ::pclose(out) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_WindowFirstReplyAndMemory(benchmark::State& state) {
  VirtualDisplay display;
  if (display.name.empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const fs::path probe = ZARVO_FIRST_REPLY_PROBE;
  std::map<std::string, std::vector<double>> reply_ms, rss_mb, back_end_mb, open_ms, part_mb, cpu_ms;
  int back_end_objects = 0;
  for (auto _ : state) {
    testing::TempEnv shell_env;
    {
      testing::FakeProvider provider_empty, provider_full;
      testing::TempEnv empty_env;
      testing::write_official_chat_store(empty_env, provider_empty);
      (void)testing::run_headless(bench_program(), "");
      // The homes' environments are switched by hand: TempEnv sets the
      // variables of this process, which the children inherit.
      testing::TempEnv full_env;
      testing::write_official_chat_store(full_env, provider_full);
      testing::write_session_home(full_env.app_data(), 10000, 20, false);
      (void)testing::run_headless(bench_program(), "");
      auto use_home = [](const testing::TempEnv& env) {
        ::setenv("HOME", env.home().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", env.config_home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (env.home() / ".local" / "share").c_str(), 1);
      };
      for (int i = 0; i < kRuns; ++i) {
        auto shell = run_window({ZARVO_BARE_SHELL}, display.name, probe, shell_env.root());
        reply_ms["shell"].push_back(shell.first_reply_ms);
        cpu_ms["shell"].push_back(shell.cpu_by_first_reply_ms);
        rss_mb["shell"].push_back(shell.peak_rss_mb);
        for (const auto& [part, mb] : shell.part_peak_mb) part_mb["shell_" + part].push_back(mb);
#ifdef ZARVO_FRONT_END_DIST
        auto page = run_window({ZARVO_BARE_SHELL, ZARVO_FRONT_END_DIST}, display.name, probe, shell_env.root());
        rss_mb["shell_page"].push_back(page.peak_rss_mb);
        for (const auto& [part, mb] : page.part_peak_mb) part_mb["shell_page_" + part].push_back(mb);
#endif
        use_home(empty_env);
        auto empty = run_window({bench_program()}, display.name, probe, empty_env.root());
        reply_ms["empty"].push_back(empty.first_reply_ms);
        cpu_ms["empty"].push_back(empty.cpu_by_first_reply_ms);
        rss_mb["empty"].push_back(empty.peak_rss_mb);
        for (const auto& [part, mb] : empty.part_peak_mb) part_mb["empty_" + part].push_back(mb);
        use_home(full_env);
        auto full = run_window({bench_program()}, display.name, probe, full_env.root());
        reply_ms["10000"].push_back(full.first_reply_ms);
        cpu_ms["10000"].push_back(full.cpu_by_first_reply_ms);
        rss_mb["10000"].push_back(full.peak_rss_mb);
        for (const auto& [part, mb] : full.part_peak_mb) part_mb["10000_" + part].push_back(mb);
      }
      for (int i = 0; i < kRuns; ++i) {
        open_ms["bare"].push_back(webkit_open_ms(ZARVO_DLOPEN_TIMER));
        open_ms["back_end_libs"].push_back(webkit_open_ms(ZARVO_DLOPEN_TIMER_BACK_END_LIBS));
      }
      use_home(empty_env);
      back_end_mb["empty"].push_back(headless_peak_rss_mb(&back_end_objects));
      use_home(full_env);
      back_end_mb["10000"].push_back(headless_peak_rss_mb());
    }
    state.SetIterationTime(median(reply_ms["10000"]) / 1000);
  }
  for (const auto& [name, values] : reply_ms) {
    state.counters[name + "_first_reply_ms"] = median(values);
    state.counters[name + "_cpu_by_first_reply_ms"] = median(cpu_ms[name]);
  }
  for (const auto& [name, values] : rss_mb) state.counters[name + "_peak_rss_mb"] = median(values);
  for (const auto& [name, values] : part_mb) state.counters[name + "_peak_mb"] = median(values);
  const double shell_ms = median(reply_ms["shell"]), shell_mb = median(rss_mb["shell"]);
  const double open_bare = median(open_ms["bare"]), open_scoped = median(open_ms["back_end_libs"]);
  state.counters["webkit_open_bare_ms"] = open_bare;
  state.counters["webkit_open_back_end_libs_ms"] = open_scoped;
  state.counters["first_reply_floor_ratio"] = (shell_ms + open_scoped - open_bare) / shell_ms;
  state.counters["back_end_shared_objects"] = back_end_objects;
  std::printf(
      "opening WebKitGTK as the window module is opened: %.1f ms bare, %.1f ms with the program's "
      "libraries in scope, so the bare shell plus that scope is %.2fx its first reply\n",
      open_bare, open_scoped, (shell_ms + open_scoped - open_bare) / shell_ms);
  std::printf("shared objects the back end has mapped once it answered (headless, empty home): %d\n", back_end_objects);
  for (const std::string home : {"empty", "10000"}) {
    const double ms = median(reply_ms[home]), mb = median(rss_mb[home]), back_end = median(back_end_mb[home]);
    state.counters[home + "_first_reply_ratio"] = ms / shell_ms;
    state.counters[home + "_cpu_by_first_reply_ratio"] = median(cpu_ms[home]) / median(cpu_ms["shell"]);
    state.counters[home + "_peak_rss_ratio"] = mb / shell_mb;
    state.counters[home + "_back_end_rss_mb"] = back_end;
    state.counters[home + "_rss_floor_ratio"] = (shell_mb + back_end) / shell_mb;
    std::printf(
        "window first reply, %s home: %.1f ms against the bare shell's %.1f ms (%.2fx); processor time "
        "of the tree by then %.0f ms against %.0f ms\n",
        home.c_str(), ms, shell_ms, ms / shell_ms, median(cpu_ms[home]), median(cpu_ms["shell"]));
    std::printf(
        "peak RSS of the process tree, %s home: %.1f MB against the bare shell's %.1f MB (%.2fx); "
        "the back end alone (headless) %.1f MB, so the shell plus the back end is %.2fx\n",
        home.c_str(), mb, shell_mb, mb / shell_mb, back_end, (shell_mb + back_end) / shell_mb);
    if (!rss_mb["shell_page"].empty()) {
      const double page_mb = median(rss_mb["shell_page"]);
      state.counters[home + "_page_rss_floor_ratio"] = (page_mb + back_end) / shell_mb;
      std::printf(
          "  the bare shell showing the front end's page (no program behind it) %.1f MB (%.2fx); with the "
          "back end alone that is %.2fx\n",
          page_mb, page_mb / shell_mb, (page_mb + back_end) / shell_mb);
    }
  }
  if (!rss_mb["shell_page"].empty())
    state.counters["shell_page_peak_rss_ratio"] = median(rss_mb["shell_page"]) / shell_mb;
}
BENCHMARK(BM_WindowFirstReplyAndMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
