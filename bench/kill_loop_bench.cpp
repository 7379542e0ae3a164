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
//
// BM_KillNineStores kills the program again and again while it stores what
// callers asked for on the channels of the newer stores (a team session, a
// member's task and message, a runtime task, a scheduled task and a manual
// run of it), paced (one request after the other, then a short wait) and in
// bursts (thirty requests at once, killed while they are answered). After
// each kill every acknowledged change must be in the store as a start reads it
// (the store file and what its journal holds); after each
// start no temporary file of a killed writer may be left; at the end every
// acknowledged manual run is listed, ran at most once and wrote one run log.
// ZARVO_KILL_LOOP_ROUNDS sets the number of kills (80 by hand: 40 paced, 40
// burst; CI runs a few).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "app_state/session_index.h"
#include "app_state/store_journal.h"
#include "core/atomic_file.h"
#include "helpers/staging_paths.h"
#include "json/json_parse.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/official_chat_store.h"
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

// SIGKILL, reaped, its pipes closed.
void kill_child(testing::HeadlessChild& child) {
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, nullptr, 0);
  ::close(child.in);
  ::close(child.out);
}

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
      send(child,
           "{\"id\":2,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"chat:rename-session\",\"payload\":"
           "{\"sessionId\":\"" +
               id + "\",\"title\":\"" + title + "\"}}}\n");
      if (!read_until(child, pending, "\"id\":2")) ++failed_starts;
      const bool long_wait = round % 3 == 2;
      auto wait = long_wait ? 2500ms : std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random));
      std::this_thread::sleep_for(wait);
      kill_child(child);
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
  std::printf(
      "kill -9 loop on %d sessions: %d kills, %d confirmed renames checked after each, %d lost, %d unreadable "
      "index or store, %d incomplete index or folder, %d starts that did not answer, %d short-wait renames "
      "already on disk\n",
      kSessions, kills, static_cast<int>(confirmed.size()), lost, unreadable, incomplete, failed_starts, landed_early);
  if (lost || unreadable || incomplete || failed_starts) state.SkipWithError("a change was lost or a file broken");
}
BENCHMARK(BM_KillNineLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// The kills of BM_KillNineStores: ZARVO_KILL_LOOP_ROUNDS, else 80.
int store_kill_rounds() {
  const char* given = std::getenv("ZARVO_KILL_LOOP_ROUNDS");
  int rounds = given ? std::atoi(given) : 0;
  return rounds > 0 ? rounds : 80;
}

// One life of the program: its pipes, what it answered so far (by id) and
// the ids it was asked.
struct Life {
  testing::HeadlessChild child;
  std::string pending;
  std::map<int, Json> replies;
  int next_id = 1;
};

Life start_life() {
  Life life;
  life.child = testing::start_headless(ZARVO_PROGRAM);
  return life;
}

int ask(Life& life, const std::string& channel, const Json& payload) {
  const int id = life.next_id++;
  Json line{{"id", id}, {"cmd", "ipc_invoke"}, {"args", {{"channel", channel}, {"payload", payload}}}};
  testing::send_line(life.child, line.dump() + "\n");
  return id;
}

// Reads reply lines until `until` (or, given `id`, until its reply came).
void read_replies(Life& life, std::chrono::steady_clock::time_point until, int id = 0) {
  char buffer[65536];
  while (!(id && life.replies.count(id))) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{life.child.out, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t got = ::read(life.child.out, buffer, sizeof buffer);
    if (got <= 0) return;
    life.pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = life.pending.find('\n')) != std::string::npos;) {
      auto value = parse_bounded_json(std::string_view(life.pending).substr(0, end));
      life.pending.erase(0, end + 1);
      if (!value.ok() || !value->is_object() || !value->contains("ok") || !(*value)["id"].is_number_integer()) continue;
      const int id_of_reply = (*value)["id"].get<int>();
      life.replies[id_of_reply] = std::move(*value);
    }
  }
}

// The answer's value when it came and succeeded.
std::optional<Json> answered(const Life& life, int id) {
  auto it = life.replies.find(id);
  if (it == life.replies.end() || !it->second.value("ok", false)) return std::nullopt;
  return it->second.contains("value") ? it->second["value"] : Json(nullptr);
}

Json call(Life& life, const std::string& channel, const Json& payload) {
  int id = ask(life, channel, payload);
  read_replies(life, std::chrono::steady_clock::now() + 60s, id);
  return answered(life, id).value_or(Json(nullptr));
}

void kill_life(Life& life) { kill_child(life.child); }

// The id a store channel's answer names (a record, or {task}, {executionId}).
std::string answered_id(const Json& value) {
  if (!value.is_object()) return {};
  for (const char* key : {"executionId", "id"})
    if (value.contains(key) && value[key].is_string()) return value[key];
  for (const char* holder : {"task", "session", "message", "record"})
    if (value.contains(holder)) {
      std::string id = answered_id(value[holder]);
      if (!id.empty()) return id;
    }
  return {};
}

// Temporary files ("<name>.tmp-<pid>-<n>") of writers that no longer run,
// under the folders the program writes.
std::vector<fs::path> killed_writers_temporaries(const std::vector<fs::path>& roots) {
  std::vector<fs::path> out;
  for (const fs::path& root : roots) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      auto writer = temporary_name_writer(it->path().filename().string());
      if (writer && !process_may_run(*writer)) out.push_back(it->path());
    }
  }
  return out;
}

// How many run logs name each execution.
std::map<std::string, int> run_logs_by_execution(const fs::path& workspace) {
  std::map<std::string, int> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(workspace, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().parent_path().filename() != "runs" || it->path().extension() != ".md") continue;
    std::string text = testing::read_file(it->path());
    size_t at = text.find("\n- Execution: ");
    if (at == std::string::npos) continue;
    at += 14;
    ++out[text.substr(at, text.find('\n', at) - at)];
  }
  return out;
}

void BM_KillNineStores(benchmark::State& state) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  // A run takes a few hundred milliseconds: kills land before, inside and
  // just after it.
  testing::FakeReply reply =
      testing::FakeReply::sse({testing::openai_delta_event({{"content", "早报"}}),
                               testing::openai_delta_event({{"content", "写好了"}}), testing::openai_done_event()});
  reply.chunk_delay = 120ms;
  provider.script({reply});
  testing::write_official_chat_store(env, provider);
  const fs::path data = env.app_data();
  const fs::path workspace = env.home() / ".zarvo";
  const int rounds = store_kill_rounds();

  std::string team, member, scheduled;
  {
    Life life = start_life();
    team = answered_id(call(life, "collab:sessions:create", Json::object()));
    member = answered_id(call(life, "team-runtime:add-member", Json{{"sessionId", team}, {"name", "写手"}}));
    scheduled =
        answered_id(call(life, "torvane:runner-add-scheduled",
                         Json{{"name", "早报"}, {"prompt", "写早报"}, {"mode", "interval"}, {"intervalMinutes", 600}}));
    (void)call(life, "torvane:runner-start", Json::object());
    (void)testing::finish_headless(life.child);
  }
  if (team.empty() || member.empty() || scheduled.empty()) {
    state.SkipWithError("the home could not be prepared");
    return;
  }

  std::string newest_task = scheduled;
  // Each request of a round: its channel and payload.
  auto requests = [&](int round, int copy) {
    const std::string tag = std::to_string(round) + "-" + std::to_string(copy);
    std::vector<std::pair<std::string, Json>> out{
        {"team-runtime:create-task", Json{{"sessionId", team}, {"title", "任务 " + tag}}},
        {"team-runtime:send-message",
         Json{{"sessionId", team}, {"fromMemberId", member}, {"toMemberId", member}, {"body", "消息 " + tag}}},
        {"collab:sessions:create", Json::object()},
        {"tasks:create", Json{{"taskType", "product_generation"}, {"title", "生成 " + tag}}},
        {"torvane:runner-add-scheduled",
         Json{{"name", "任务 " + tag}, {"prompt", "写 " + tag}, {"mode", "interval"}, {"intervalMinutes", 600}}}};
    // A manual run of the newest acknowledged task: a run of its own, not
    // refused while an earlier one of another task is still retried.
    if (copy == 0) out.push_back({"torvane:runner-run-scheduled-now", Json{{"taskId", newest_task}}});
    return out;
  };

  std::mt19937 random(69);
  std::map<std::string, std::string> acknowledged;  // id -> channel
  std::vector<std::string> executions;
  int kills = 0, lost = 0, unreadable = 0, leftovers = 0, failed_starts = 0, journaled_kills = 0, torn_journals = 0;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const bool burst = round % 2 == 1;
      Life life = start_life();
      int first = ask(life, "app:get-version", nullptr);
      read_replies(life, std::chrono::steady_clock::now() + 60s, first);
      if (!life.replies.count(first)) ++failed_starts;
      // What the killed lives' writers left is gone once this one started.
      std::vector<fs::path> left;
      for (int wait = 0; wait < 120; ++wait) {
        left = killed_writers_temporaries({data, workspace});
        if (left.empty()) break;
        std::this_thread::sleep_for(25ms);
      }
      for (const fs::path& path : left) std::fprintf(stderr, "round %d: left %s\n", round, path.c_str());
      leftovers += static_cast<int>(left.size());

      std::vector<std::pair<int, std::string>> asked;
      if (!burst) {
        for (const auto& [channel, payload] : requests(round, 0)) {
          int id = ask(life, channel, payload);
          read_replies(life, std::chrono::steady_clock::now() + 30s, id);
          asked.emplace_back(id, channel);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1200)(random)));
      } else {
        for (int copy = 0; copy < 5; ++copy)
          for (const auto& [channel, payload] : requests(round, copy))
            asked.emplace_back(ask(life, channel, payload), channel);
        read_replies(life, std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 1500)(random)));
      }
      kill_life(life);
      ++kills;
      for (const auto& [id, channel] : asked) {
        auto value = answered(life, id);
        if (!value) continue;
        std::string made = answered_id(*value);
        if (made.empty()) continue;
        acknowledged[made] = channel;
        if (channel == "torvane:runner-run-scheduled-now") executions.push_back(made);
        if (channel == "torvane:runner-add-scheduled") newest_task = made;
      }
      // The store as the next start reads it: the file and what its journal
      // still holds.
      const ReplayedStore replayed =
          replay_store_journal(data / "zarvo-state.json", testing::read_file(data / "zarvo-state.json"));
      if (replayed.records > 0) ++journaled_kills;
      if (replayed.torn) ++torn_journals;
      const std::string& stored = replayed.text;
      if (!read_app_store_json(stored).ok()) ++unreadable;
      for (const auto& [id, channel] : acknowledged)
        if (stored.find("\"" + id + "\"") == std::string::npos) {
          ++lost;
          std::fprintf(stderr, "round %d: %s of %s acknowledged, not in the store file\n", round, id.c_str(),
                       channel.c_str());
        }
    }
  }

  // A last life finishes what the kills left (lost runs are retried) and
  // ends in order.
  int unsettled = 0;
  {
    Life life = start_life();
    for (int wait = 0; wait < 240; ++wait) {
      unsettled = 0;
      Json listed = call(life, "torvane:runner-list-job-executions", Json::object());
      if (listed.is_array())
        for (const Json& e : listed) {
          std::string status = e.value("status", "");
          if (status == "queued" || status == "leased" || status == "running" || status == "retrying") ++unsettled;
        }
      if (unsettled == 0) break;
      std::this_thread::sleep_for(500ms);
    }
    Json listed = call(life, "torvane:runner-list-job-executions", Json::object());
    std::set<std::string> listed_ids;
    if (listed.is_array())
      for (const Json& e : listed) listed_ids.insert(e.value("id", ""));
    for (const auto& id : executions)
      if (!listed_ids.count(id)) {
        ++lost;
        std::fprintf(stderr, "manual run %s acknowledged, not listed\n", id.c_str());
      }
    (void)testing::finish_headless(life.child);
  }
  // An orderly exit folds the journal into the store file.
  const bool journal_left = fs::exists(store_journal_path(data / "zarvo-state.json"));
  if (journal_left) std::fprintf(stderr, "a journal is left after an orderly exit\n");
  int twice = 0;
  for (const auto& [id, count] : run_logs_by_execution(workspace))
    if (count > 1) {
      ++twice;
      std::fprintf(stderr, "execution %s wrote %d run logs\n", id.c_str(), count);
    }
  state.counters["kills"] = kills;
  state.counters["acknowledged"] = static_cast<double>(acknowledged.size());
  state.counters["lost"] = lost;
  state.counters["ran_twice"] = twice;
  state.counters["leftovers"] = leftovers;
  state.counters["kills_with_journal"] = journaled_kills;
  state.counters["torn_journals"] = torn_journals;
  std::printf(
      "kill -9 loop on the newer stores: %d kills (%d paced, %d burst), %zu acknowledged changes (%zu manual "
      "runs), %d lost, %d unreadable store files, %d runs with two run logs, %d killed writers' temporaries "
      "left after a start, %d starts that did not answer, %d runs still unsettled at the end; %d kills left "
      "changes in the journal (%d with a torn last record)\n",
      kills, (kills + 1) / 2, kills / 2, acknowledged.size(), executions.size(), lost, unreadable, twice, leftovers,
      failed_starts, unsettled, journaled_kills, torn_journals);
  if (lost || unreadable || twice || leftovers || failed_starts || unsettled || journal_left)
    state.SkipWithError("a change was lost, a run ran twice or a temporary survived");
}
BENCHMARK(BM_KillNineStores)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
