// Durability under kill -9 on a home of 10,000 saved sessions of 20
// messages: each round starts `zarvo --headless`, renames one session
// ("chat:rename-session", answered once the change is in memory), waits a
// while (a short, varying time that lands the kill inside the save, or 2.5 s,
// past the writer's longest delay of about 2 s) and kills the program with
// SIGKILL. After every kill the files are checked as the next start reads
// them: the index and the store file parse, the index lists all 10,000
// sessions, every session file is there, and every rename that had 2.5 s
// stands in the index, from which a start takes the sessions' headers (the
// session line of a file whose rows were never loaded keeps the title it
// was written with; it is written again with the rows). The counts are printed; a
// lost change or an unreadable file is an error of the run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "app_state/session_index.h"
#include "support/headless_child.h"
#include "support/session_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kSessions = 10000;
constexpr int kRounds = 24;

bool read_until(testing::HeadlessChild& child, std::string& pending, const std::string& needle) {
  return testing::read_output_until(child, pending, needle, 60s);
}

void send(testing::HeadlessChild& child, const std::string& line) { testing::send_line(child, line); }

struct Check {
  bool index_readable = false;
  bool store_readable = false;
  size_t index_entries = 0;
  size_t session_files = 0;
  std::map<std::string, std::string> titles;  // from the index
};

Check check_home(const fs::path& data) {
  Check c;
  auto index = read_json_text_as<std::vector<SessionIndexEntry>>(testing::read_file(data / "sessions" / "index.json"));
  if (index.ok()) {
    c.index_readable = true;
    c.index_entries = index->size();
    for (const auto& e : *index) c.titles[e.id] = e.title;
  }
  c.store_readable = read_app_store_json(testing::read_file(data / "zarvo-state.json")).ok();
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(data / "sessions", ec))
    if (f.path().extension() == ".jsonl") ++c.session_files;
  return c;
}

// The title of the session line of the session's file.
std::string file_title(const fs::path& data, const std::string& id) {
  std::string text = testing::read_file(data / "sessions" / (session_file_stem(id) + ".jsonl"));
  auto line = read_session_file_line(text.substr(0, text.find('\n')));
  if (!line.ok() || !*line) return "<unreadable>";
  const auto* session = std::get_if<ChatSessionRecord>(&**line);
  return session ? session->title : "<no session line>";
}

void BM_KillNineLoop(benchmark::State& state) {
  testing::TempEnv env;
  const fs::path data = env.app_data();
  testing::write_session_home(data, kSessions, 20);
  (void)testing::run_headless(ZARVO_PROGRAM, "");
  std::mt19937 random(27);
  std::map<std::string, std::string> confirmed;  // renames that had 2.5 s
  int kills = 0, lost = 0, unreadable = 0, incomplete = 0, failed_starts = 0, landed_early = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string id = testing::session_home_id((round * 397) % kSessions);
      const std::string title = "kill-" + std::to_string(round);
      testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
      std::string pending;
      send(child, "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":null}}\n");
      if (!read_until(child, pending, "\"id\":1")) ++failed_starts;
      send(child, "{\"id\":2,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"chat:rename-session\",\"payload\":"
                  "{\"sessionId\":\"" + id + "\",\"title\":\"" + title + "\"}}}\n");
      if (!read_until(child, pending, "\"id\":2")) ++failed_starts;
      const bool long_wait = round % 3 == 2;
      auto wait = long_wait ? 2500ms : std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random));
      std::this_thread::sleep_for(wait);
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, nullptr, 0);
      ::close(child.in);
      ::close(child.out);
      ++kills;

      Check c = check_home(data);
      if (!c.index_readable || !c.store_readable) ++unreadable;
      if (c.index_entries != static_cast<size_t>(kSessions) || c.session_files != static_cast<size_t>(kSessions))
        ++incomplete;
      if (long_wait) confirmed[id] = title;
      else if (c.titles[id] == title) ++landed_early;
      for (const auto& [cid, ctitle] : confirmed)
        if (c.titles[cid] != ctitle) {
          ++lost;
          std::fprintf(stderr, "round %d: the rename of %s to %s is lost (index %s, file %s)\n", round, cid.c_str(),
                       ctitle.c_str(), c.titles[cid].c_str(), file_title(data, cid).c_str());
        }
    }
  }
  state.counters["kills"] = kills;
  state.counters["lost"] = lost;
  state.counters["unreadable"] = unreadable;
  state.counters["incomplete"] = incomplete;
  state.counters["failed_starts"] = failed_starts;
  std::printf("kill -9 loop on %d sessions: %d kills, %d confirmed renames checked after each, %d lost, %d unreadable "
              "index or store, %d incomplete index or folder, %d starts that did not answer, %d short-wait renames "
              "already on disk\n",
              kSessions, kills, static_cast<int>(confirmed.size()), lost, unreadable, incomplete, failed_starts,
              landed_early);
  if (lost || unreadable || incomplete || failed_starts) state.SkipWithError("a change was lost or a file broken");
}
BENCHMARK(BM_KillNineLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
