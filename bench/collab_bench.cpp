// What "team-runtime:send-message" and "team-runtime:get-session" (mailbox and
// report limits 100) do under the store lock, on a store of 200 sessions,
// 100,000 messages and 20,000 tasks against a store holding only the one
// session with its own share (500 messages, 100 tasks). The goal is the large
// store within 2x of the small one.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "bench_app_state.h"
#include "bench_figures.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "json/json_prewritten.h"
#include "json/json_write.h"
#include "collab/collab_dockets.h"
#include "app_state/store_lists.h"
#include "records/record.h"
#include "collab/collab_mailbox.h"
#include "collab/collab_sessions.h"
#include "collab/collab_values.h"

namespace zarvo {
namespace {

constexpr int kSessions = 200;
constexpr int kMessagesPerSession = 500;
constexpr int kTasksPerSession = 100;

std::string session_id(int i) { return "collab-session-" + std::to_string(1700000000000LL + i); }

// `sessions` sessions, each with two members, its messages and tasks.
std::unique_ptr<AppStore> team_store(int sessions) {
  auto store = std::make_unique<AppStore>();
  for (int s = 0; s < sessions; ++s) {
    std::string id = session_id(s);
    store->collab_sessions.push_back(CollabSessionRecord{.id = id, .title = "团队", .status = "active"});
    for (int m = 0; m < 2; ++m) {
      store->collab_members.push_back(
          CollabMemberRecord{.id = id + "-member-" + std::to_string(m), .session_id = id, .display_name = "成员"});
    }
    for (int t = 0; t < kTasksPerSession; ++t) {
      store->collab_tasks.push_back(CollabTaskRecord{.id = id + "-task-" + std::to_string(t),
                                                     .session_id = id,
                                                     .title = "任务",
                                                     .status = "todo",
                                                     .created_at = t});
    }
    for (int n = 0; n < kMessagesPerSession; ++n) {
      store->collab_mailbox_messages.push_back(CollabMailboxMessageRecord{.id = id + "-msg-" + std::to_string(n),
                                                                          .session_id = id,
                                                                          .from_member_id = id + "-member-0",
                                                                          .to_member_id = id + "-member-1",
                                                                          .body = "一条进展消息 with some words",
                                                                          .created_at = n});
    }
  }
  return store;
}

// The last session, so every scan passes the others first.
int measured_session(int sessions) { return sessions - 1; }

// The collaboration index is counted once, on the first call after a store is
// loaded; that call is not what is measured.
void warm_index(const AppStore& store, const std::string& id) {
  benchmark::DoNotOptimize(collab_session_snapshot(store, id, 1, 1));
}

void BM_SendMessage(benchmark::State& state) {
  int sessions = static_cast<int>(state.range(0));
  auto store = team_store(sessions);
  std::string id = session_id(measured_session(sessions));
  Json payload = {{"sessionId", id},
                  {"fromMemberId", id + "-member-0"},
                  {"toMemberId", id + "-member-1"},
                  {"body", "你好"}};
  warm_index(*store, id);
  for (auto _ : state) {
    auto sent = collab_send_message(*store, payload);
    benchmark::DoNotOptimize(record_to_value(*sent));
    state.PauseTiming();
    // The store as it was: the index drops a last record taken off in one step.
    store->collab_mailbox_messages.pop_back();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SendMessage)->Arg(1)->Arg(kSessions)->Unit(benchmark::kMicrosecond);

void BM_GetSession(benchmark::State& state) {
  int sessions = static_cast<int>(state.range(0));
  auto store = team_store(sessions);
  std::string id = session_id(measured_session(sessions));
  warm_index(*store, id);
  for (auto _ : state) {
    auto snapshot = collab_session_snapshot(*store, id, 100, 100);
    benchmark::DoNotOptimize(collab_session_snapshot_to_value(*snapshot));
  }
}
BENCHMARK(BM_GetSession)->Arg(1)->Arg(kSessions)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// Through the channels, on one team session of 10, 100 and 1,000 tasks, each
// with a docket: a docket decision (answered once on the disk) and the three
// listings, each against writing its own answer's JSON as text.
struct DocketHome {
  explicit DocketHome(int tasks) {
    auto store = std::make_unique<AppStore>();
    const std::string id = "collab-session-docket";
    store->collab_sessions.push_back(CollabSessionRecord{.id = id, .title = "团队", .status = "active"});
    store->collab_members.push_back(CollabMemberRecord{.id = id + "-member", .session_id = id, .display_name = "成员"});
    home = std::make_unique<BenchAppState>(std::move(store));
    session = id;
    for (int t = 0; t < tasks; ++t) {
      std::string task = id + "-task-" + std::to_string(t);
      (void)change_store(*home->state, [&](AppStore& s) {
        s.collab_tasks.push_back(CollabTaskRecord{
            .id = task, .session_id = id, .title = "任务 " + std::to_string(t), .status = "running", .created_at = t});
        return 0;
      });
      (void)add_docket(task);
    }
  }
  std::string add_docket(const std::string& task) {
    auto made = change_store(*home->state, [&](AppStore& s) {
      auto docket = collab_create_review_docket(s, Json{{"taskId", task}, {"summary", "请审批这一步"}});
      return docket.ok() ? docket->id : std::string();
    });
    return made.ok() ? *made : std::string();
  }
  // One more task with a docket, both on the disk before the decision.
  std::string add_saved_task_docket(int round) {
    const std::string task = session + "-extra-" + std::to_string(round);
    (void)change_store(*home->state, [&](AppStore& s) {
      s.collab_tasks.push_back(
          CollabTaskRecord{.id = task, .session_id = session, .title = "加急", .status = "running", .created_at = 1});
      return 0;
    });
    const std::string docket = add_docket(task);
    (void)wait_for_store_saved(*home->state, std::chrono::seconds(60));
    return docket;
  }
  Json call(const std::string& channel, const Json& payload) {
    ChannelOutcome outcome = route_family(kTeamRuntimeFamily, *home->state, channel, payload, ChannelCaller::Window);
    auto* done = std::get_if<ChannelDone>(&outcome);
    return done ? std::move(done->value) : Json();
  }
  std::unique_ptr<BenchAppState> home;
  std::string session;
};

void BM_DecideReviewDocket(benchmark::State& state) {
  DocketHome dockets(static_cast<int>(state.range(0)));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string docket = dockets.add_saved_task_docket(round++);
    state.ResumeTiming();
    Json decided =
        dockets.call("team-runtime:decide-review-docket", Json{{"docketId", docket}, {"decision", "approve"}});
    if (!decided.is_object()) state.SkipWithError("the decision failed");
  }
}
BENCHMARK(BM_DecideReviewDocket)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same decision on a session of 1,000 tasks and on one of 10, taken in
// turn in one run: the reply's median and the whole program's CPU during the
// call (the store writer's included), each as the long session's over the
// short one's; beside them a waited change of one setting over each store.
void BM_DecideReviewDocket1000Against10(benchmark::State& state) {
  DocketHome homes[2] = {DocketHome(10), DocketHome(1000)};
  auto cpu_now = [] {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  };
  std::vector<double> wall[2], cpu[2], change[2];
  int round = 0;
  for (auto _ : state) {
    for (int h = 0; h < 2; ++h) {
      DocketHome& dockets = homes[h];
      const std::string docket = dockets.add_saved_task_docket(round++);
      const auto started = std::chrono::steady_clock::now();
      const double cpu_started = cpu_now();
      Json decided =
          dockets.call("team-runtime:decide-review-docket", Json{{"docketId", docket}, {"decision", "approve"}});
      cpu[h].push_back(cpu_now() - cpu_started);
      wall[h].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      if (!decided.is_object()) state.SkipWithError("the decision failed");
      // The store writer's own part: a change of one setting over the same
      // store, waited for on the disk.
      const auto change_started = std::chrono::steady_clock::now();
      (void)change_store(*dockets.home->state, [round](AppStore& s) {
        store_settings(s)["benchCounter"] = round;
        return 0;
      });
      (void)wait_for_store_saved(*dockets.home->state, std::chrono::seconds(60));
      change[h].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - change_started).count());
    }
  }
  state.counters["waited_change_10_ms"] = bench_median(change[0]);
  state.counters["waited_change_1000_ms"] = bench_median(change[1]);
  state.counters["reply_10_ms"] = bench_median(wall[0]);
  state.counters["reply_1000_ms"] = bench_median(wall[1]);
  state.counters["reply_1000_over_10"] = bench_median(wall[1]) / bench_median(wall[0]);
  state.counters["cpu_10_ms"] = bench_median(cpu[0]);
  state.counters["cpu_1000_ms"] = bench_median(cpu[1]);
  state.counters["cpu_1000_over_10"] = bench_median(cpu[1]) / bench_median(cpu[0]);
}
BENCHMARK(BM_DecideReviewDocket1000Against10)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The answer's text is written from the tree just built: the answer itself,
// or for a pre-written answer the tree it stands for (expanded off the
// clock). "written" is the call and the text of what it answered, as the
// window pays for it.
void listing_against_its_text(benchmark::State& state, const char* channel, bool with_session) {
  DocketHome dockets(static_cast<int>(state.range(0)));
  const Json payload = with_session ? Json{{"sessionId", dockets.session}} : Json::object();
  auto micros_since = [](std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
  };
  std::vector<double> ours, written, text;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    Json answer = dockets.call(channel, payload);
    ours.push_back(micros_since(started));
    const bool prewritten = json_holds_prewritten(answer);
    double own_text = 0;
    Json tree;
    if (prewritten) {
      started = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(json_compact_text(answer));
      own_text = micros_since(started);
      state.PauseTiming();
      tree = json_with_prewritten_expanded(std::move(answer));
      state.ResumeTiming();
    } else {
      tree = std::move(answer);
    }
    started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(json_compact_text(tree));
    text.push_back(micros_since(started));
    written.push_back(ours.back() + (prewritten ? own_text : text.back()));
  }
  state.counters["channel_p50_us"] = bench_median(ours);
  state.counters["written_p50_us"] = bench_median(written);
  state.counters["answer_text_p50_us"] = bench_median(text);
  state.counters["ratio"] = bench_median(ours) / bench_median(text);
  state.counters["ratio_written"] = bench_median(written) / bench_median(text);
}

void BM_ListTasks(benchmark::State& state) { listing_against_its_text(state, "team-runtime:list-tasks", true); }
void BM_GetSessionChannel(benchmark::State& state) {
  listing_against_its_text(state, "team-runtime:get-session", true);
}
void BM_ListDockets(benchmark::State& state) { listing_against_its_text(state, "review:dockets:list", false); }
BENCHMARK(BM_ListTasks)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetSessionChannel)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListDockets)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvo
