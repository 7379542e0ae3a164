// The saved chat session channels at real size: "chat:get-sessions" on 10,000
// saved sessions of 20 messages each against serialising the same 10,000
// headers alone (the listing should cost little beyond that), and
// "chat:get-messages" of a session not loaded into memory on 10,000 sessions
// against the same call on 10 (it should not grow with the history).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"

namespace {

using namespace zarvo;

constexpr int kMessages = 20;

std::string millis(int64_t n) { return std::to_string(1'700'000'000'000 + n); }

// A data folder with `count` saved sessions, and a state started from it.
struct SavedHome {
  explicit SavedHome(int count) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-chat-sessions-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    const auto store_path = root / "zarvo-state.json";
    AppStore saved;
    for (int s = 0; s < count; ++s) {
      ChatSessionRecord header;
      header.id = "session-" + std::to_string(s);
      header.title = "Session " + std::to_string(s);
      header.created_at = millis(s * 100);
      header.updated_at = millis(s * 100 + kMessages);
      saved.chat_sessions.push_back(header);
      for (int m = 0; m < kMessages; ++m) {
        ChatMessageRecord message;
        message.id = header.id + "-m" + std::to_string(m);
        message.session_id = header.id;
        message.role = m % 2 == 0 ? "user" : "assistant";
        message.content = "A message of ordinary length in a saved conversation, number " + std::to_string(m) + ".";
        message.created_at = millis(s * 100 + m);
        saved.chat_messages.push_back(message);
      }
      mark_session_records_whole(saved, header.id);
    }
    (void)persist_app_store(store_path, saved);
    state = make_app_state(store_path, std::make_unique<AppStore>(load_app_store(store_path)), root / "workspace");
    headers = saved.chat_sessions;
  }
  ~SavedHome() {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  std::vector<ChatSessionRecord> headers;
};

SavedHome& home(int count) {
  static std::map<int, std::unique_ptr<SavedHome>> homes;
  auto& slot = homes[count];
  if (!slot) slot = std::make_unique<SavedHome>(count);
  return *slot;
}

void BM_GetSessions(benchmark::State& run) {
  AppState& state = *home(static_cast<int>(run.range(0))).state;
  for (auto _ : run) benchmark::DoNotOptimize(dispatch_ipc_channel(state, "chat:get-sessions", nullptr));
}
BENCHMARK(BM_GetSessions)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SerialiseHeadersAlone(benchmark::State& run) {
  const auto& headers = home(static_cast<int>(run.range(0))).headers;
  for (auto _ : run) {
    Json list = Json::array();
    for (const ChatSessionRecord& header : headers) list.push_back(record_to_value(header));
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_SerialiseHeadersAlone)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GetMessagesOfUnloadedSession(benchmark::State& run) {
  AppState& state = *home(static_cast<int>(run.range(0))).state;
  for (auto _ : run) benchmark::DoNotOptimize(dispatch_ipc_channel(state, "chat:get-messages", "session-3"));
}
BENCHMARK(BM_GetMessagesOfUnloadedSession)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
