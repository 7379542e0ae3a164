// What "team-runtime:send-message" and "team-runtime:get-session" (mailbox and
// report limits 100) do under the store lock, on a store of 200 sessions,
// 100,000 messages and 20,000 tasks against a store holding only the one
// session with its own share (500 messages, 100 tasks). The goal is the large
// store within 2x of the small one.
#include <benchmark/benchmark.h>

#include <memory>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "records/record.h"
#include "runtime/collab_runtime/collab_mailbox.h"
#include "runtime/collab_runtime/collab_sessions.h"
#include "runtime/collab_runtime/collab_values.h"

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
      store->collab_tasks.push_back(CollabTaskRecord{.id = id + "-task-" + std::to_string(t), .session_id = id,
                                                     .title = "任务", .status = "todo", .created_at = t});
    }
    for (int n = 0; n < kMessagesPerSession; ++n) {
      store->collab_mailbox_messages.push_back(CollabMailboxMessageRecord{
          .id = id + "-msg-" + std::to_string(n), .session_id = id, .from_member_id = id + "-member-0",
          .to_member_id = id + "-member-1", .body = "一条进展消息 with some words", .created_at = n});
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
  Json payload = {{"sessionId", id}, {"fromMemberId", id + "-member-0"}, {"toMemberId", id + "-member-1"}, {"body", "你好"}};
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
