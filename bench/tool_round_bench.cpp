// One workflow tool round in a chat turn against the scripted provider: a
// turn whose model first calls "workflow" (a memory listing on an empty
// store) and then answers, beside the same turn answered at once, beside the
// channel alone through the dispatcher, in the same run. The tool round is
// the first turn's median less the second's; read it against the channel.
// The first turn also reports the round itself ("round_ms", the median over
// its turns): from the tool's end event to the arrival of the next request
// at the provider, with the channel alone timed in the same home after the
// turns ("channel_ms") and the round beyond it ("round_less_channel_ms").
// Beside them, the round in a session that already holds a long history
// (1,000 earlier messages made by earlier turns) against the round in fresh
// sessions, their turns taking turns in the same home
// ("round_ms_long_over_fresh"): once with a call that changes nothing (its
// files written beside the next request) and once with a call that may
// change something (its files on the disk before the next request), the
// latter also with the long session's files read anew at each of its turns,
// as the first turn after a start reads them. Beside a changing round, the
// least its bundle's format allows: the long and the fresh session's bundle
// written whole and flushed, once after each turn of the long session
// ("bundle_write_ms_long_less_fresh", against "round_ms_long_less_fresh").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "chat/chat_generation.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "commands/workflow_channel_chain.h"
#include "events/event_sink.h"
#include "session/session_bundles.h"
#include "session/session_transcripts.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

// The times the tool end events were sent.
class ToolEndTimes : public EventSink {
 public:
  void emit(std::string_view event, const std::string& payload_json) override {
    if (event != "runtime:event" || payload_json.find("\"runtime:tool-end\"") == std::string::npos) return;
    std::lock_guard lock(mutex_);
    times_.push_back(std::chrono::steady_clock::now());
  }
  std::vector<std::chrono::steady_clock::time_point> times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

struct BenchHome {
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state = made_state();
  // The tool reaches its channel as in the app (without the chain every
  // call would end as "not handled" before any channel ran).
  bool chain_installed = (install_workflow_channel_chain_for_agent(), true);

  std::unique_ptr<AppState> made_state() {
    auto store = std::make_unique<AppStore>();
    store->spaces = {SpaceRecord{"default", "默认空间", "1", "2"}};
    store->active_space_id = "default";
    store->settings = testing::official_provider_settings(provider);
    return make_app_state(env.app_data() / "zarvo-state.json", std::move(store), env.home() / ".zarvo");
  }
  ~BenchHome() {
    install_workflow_channel_chain(nullptr);
    (void)wait_for_store_writer(*state, kStoreExitWaitLimit);
  }
};

double median_of(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void run_turns(benchmark::State& state, bool with_tool) {
  BenchHome home;
  int round = 0;
  // The provider answers in order of arrival over the whole run: every
  // turn's replies are scripted at once.
  std::vector<FakeReply> replies;
  for (int64_t i = 0; i < state.max_iterations; ++i) {
    if (with_tool)
      replies.push_back(
          testing::openai_tool_call_reply("call-" + std::to_string(i), "workflow", R"({"action":"memory.list"})"));
    replies.push_back(testing::openai_text_reply("好的"));
  }
  home.provider.script(std::move(replies));
  auto tool_ends = std::make_shared<ToolEndTimes>();
  std::shared_ptr<EventSink> previous_sink = current_event_sink();
  set_event_sink(tool_ends);
  for (auto _ : state) {
    ChatGenerationRequest request(WorkOrigin::user());
    request.message = "基准";
    request.session_id = "bench-" + std::to_string(++round);
    auto generation = run_chat_generation(home.state.get(), *home.state, request);
    if (!generation) {
      state.SkipWithError(generation.error().c_str());
      break;
    }
  }
  set_event_sink(previous_sink);
  state.counters["requests"] = static_cast<double>(home.provider.request_count());
  if (!with_tool) return;
  // Each turn's requests are the tool call's and the answer's, in order.
  const auto ends = tool_ends->times();
  const auto requests = home.provider.requests();
  std::vector<double> rounds;
  for (size_t i = 0; i < ends.size() && 2 * i + 1 < requests.size(); ++i)
    rounds.push_back(std::chrono::duration<double, std::milli>(requests[2 * i + 1].received_at - ends[i]).count());
  if (rounds.empty()) return;
  const double round_ms = median_of(rounds);
  state.counters["round_ms"] = round_ms;
  // The channel the tool calls, alone through the dispatcher in the same
  // home: the round's cost beyond it is what the turn adds for the round.
  std::vector<double> channel;
  for (int i = 0; i < 200; ++i) {
    const auto started = std::chrono::steady_clock::now();
    auto r = dispatch_ipc_channel(*home.state, "memory:list", Json::object());
    channel.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
  }
  const double channel_ms = median_of(channel);
  state.counters["channel_ms"] = channel_ms;
  state.counters["round_less_channel_ms"] = round_ms - channel_ms;
}

// Earlier turns of the long session: each adds the user's message, the
// model's call, the call's result and the answer.
constexpr int kLongSessionTurns = 250;

// The tool round's arguments of the measured turns.
const char* round_arguments(bool changing) {
  return changing ? R"({"action":"memory.update","payload":{"id":"memory-missing","content":"x"}})"
                  : R"({"action":"memory.list"})";
}

// `after_start`: before each turn of the long session the process forgets
// what it holds of the session's files, as after a start.
void run_fresh_and_long(benchmark::State& state, bool changing, bool after_start = false) {
  BenchHome home;
  // Every turn has one tool round then an answer: the k-th tool end is
  // followed by the (2k+1)-th request.
  std::vector<FakeReply> replies;
  const int64_t measured = 2 * state.max_iterations;
  for (int64_t i = 0; i < kLongSessionTurns + measured; ++i) {
    const bool seed = i < kLongSessionTurns;
    replies.push_back(testing::openai_tool_call_reply("call-" + std::to_string(i), "workflow",
                                                      seed ? round_arguments(false) : round_arguments(changing)));
    replies.push_back(testing::openai_text_reply("好的，第 " + std::to_string(i) + " 轮已经处理完毕。"));
  }
  home.provider.script(std::move(replies));
  auto tool_ends = std::make_shared<ToolEndTimes>();
  std::shared_ptr<EventSink> previous_sink = current_event_sink();
  set_event_sink(tool_ends);
  auto turn = [&](const std::string& session_id, const std::string& text) {
    ChatGenerationRequest request(WorkOrigin::user());
    request.message = text;
    request.session_id = session_id;
    return run_chat_generation(home.state.get(), *home.state, request);
  };
  const std::string long_session = "bench-long";
  for (int i = 0; i < kLongSessionTurns; ++i) {
    auto generation = turn(long_session, "较早的第 " + std::to_string(i) + " 条消息，带一些文字让它像真正的对话。");
    if (!generation) {
      state.SkipWithError(generation.error().c_str());
      set_event_sink(previous_sink);
      return;
    }
  }
  int round = 0;
  // The bundle files of the long session and of the round's fresh one
  // written again, whole and flushed, beside the turns.
  std::vector<double> floor_long, floor_fresh;
  auto time_bundle_write = [&](const std::string& session_id, const char* name, std::vector<double>& into) {
    auto path = session_bundle_path(home.state->store_path, session_id);
    if (!path.ok()) return;
    const std::string bytes = testing::read_file(*path);
    const auto started = std::chrono::steady_clock::now();
    if (write_file_atomic(home.env.root() / name, bytes).ok())
      into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  };
  for (auto _ : state) {
    ++round;
    if (changing && round > 1) {
      time_bundle_write(long_session, "floor-long.json", floor_long);
      time_bundle_write("bench-fresh-" + std::to_string(round - 1), "floor-fresh.json", floor_fresh);
    }
    for (const std::string& session_id : {"bench-fresh-" + std::to_string(round), long_session}) {
      if (after_start && session_id == long_session) {
        forget_held_transcripts();
        forget_held_bundle_times();
      }
      auto generation = turn(session_id, "基准");
      if (!generation) {
        state.SkipWithError(generation.error().c_str());
        set_event_sink(previous_sink);
        return;
      }
    }
  }
  set_event_sink(previous_sink);
  const auto ends = tool_ends->times();
  const auto requests = home.provider.requests();
  std::vector<double> fresh, long_rounds;
  for (size_t k = kLongSessionTurns; k < ends.size() && 2 * k + 1 < requests.size(); ++k) {
    const double ms = std::chrono::duration<double, std::milli>(requests[2 * k + 1].received_at - ends[k]).count();
    ((k - kLongSessionTurns) % 2 == 0 ? fresh : long_rounds).push_back(ms);
  }
  if (fresh.empty() || long_rounds.empty()) return;
  const double fresh_ms = median_of(fresh), long_ms = median_of(long_rounds);
  state.counters["round_ms_fresh"] = fresh_ms;
  state.counters["round_ms_long"] = long_ms;
  state.counters["round_ms_long_over_fresh"] = long_ms / fresh_ms;
  if (floor_long.empty() || floor_fresh.empty()) return;
  state.counters["round_ms_long_less_fresh"] = long_ms - fresh_ms;
  state.counters["bundle_write_ms_long_less_fresh"] = median_of(floor_long) - median_of(floor_fresh);
}

void BM_TurnWithWorkflowRound(benchmark::State& state) { run_turns(state, true); }
BENCHMARK(BM_TurnWithWorkflowRound)->Iterations(40)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurnAnsweredAtOnce(benchmark::State& state) { run_turns(state, false); }
BENCHMARK(BM_TurnAnsweredAtOnce)->Iterations(40)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundAtLongSession_Listing(benchmark::State& state) { run_fresh_and_long(state, false); }
BENCHMARK(BM_RoundAtLongSession_Listing)->Iterations(30)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundAtLongSession_Changing(benchmark::State& state) { run_fresh_and_long(state, true); }
BENCHMARK(BM_RoundAtLongSession_Changing)->Iterations(30)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundAtLongSession_ChangingAfterStart(benchmark::State& state) { run_fresh_and_long(state, true, true); }
BENCHMARK(BM_RoundAtLongSession_ChangingAfterStart)
    ->Iterations(30)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ChannelAlone(benchmark::State& state) {
  BenchHome home;
  for (auto _ : state) {
    auto r = dispatch_ipc_channel(*home.state, "memory:list", Json::object());
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ChannelAlone)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
