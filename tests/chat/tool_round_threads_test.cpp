// A chat turn's tool rounds run their background work (the next system
// prompt, the round's bundle and transcript) on threads kept between
// rounds: once the first rounds have woken enough of them, a round starts
// no thread of its own. Every thread this program starts is counted here,
// with when it started, by standing in for `pthread_create`.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "chat/chat_generation.h"
#include "commands/workflow_channel_chain.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/workflow_channels.h"

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ZARVO_THREAD_STARTS_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ZARVO_THREAD_STARTS_COUNTED 0
#endif
#endif
#ifndef ZARVO_THREAD_STARTS_COUNTED
#define ZARVO_THREAD_STARTS_COUNTED 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMostStarts = 1 << 16;
std::array<std::atomic<Clock::rep>, kMostStarts> g_started_at{};
std::atomic<size_t> g_starts{0};

}  // namespace

#if ZARVO_THREAD_STARTS_COUNTED
// Every thread start of the program passes here (the sanitizers keep this
// name for their own count, so their builds leave it to them).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  const size_t at = g_starts.fetch_add(1);
  if (at < kMostStarts) g_started_at[at].store(Clock::now().time_since_epoch().count());
  return real(thread, attributes, start, argument);
}
#endif

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

size_t threads_started_between(Clock::time_point from, Clock::time_point to) {
  size_t count = 0;
  const size_t starts = std::min(g_starts.load(), kMostStarts);
  for (size_t i = 0; i < starts; ++i) {
    const Clock::time_point at{Clock::duration(g_started_at[i].load())};
    if (at >= from && at < to) ++count;
  }
  return count;
}

TEST(ToolRoundThreads, LaterRoundsStartNoThreadsOfTheirOwn) {
  if (!ZARVO_THREAD_STARTS_COUNTED) GTEST_SKIP() << "the sanitizer counts thread starts itself";
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, testing::official_provider_settings(provider));
  // Rounds that differ from the one before, so no repeated-call notice
  // comes between them: a listing, then a call that names no action.
  constexpr size_t kRounds = 10;
  std::vector<FakeReply> replies;
  for (size_t r = 0; r < kRounds; ++r)
    replies.push_back(testing::openai_tool_call_reply("call-" + std::to_string(r), "workflow",
                                                      r % 2 == 0 ? R"({"action":"memory.list"})" : "{}"));
  replies.push_back(testing::openai_text_reply("好的"));
  provider.script(std::move(replies));
  install_workflow_channel_chain_for_agent();
  ChatGenerationRequest request(WorkOrigin::user());
  request.message = "列出记忆";
  request.session_id = "s-threads";
  auto generation = run_chat_generation(state.get(), *state, request);
  install_workflow_channel_chain(nullptr);
  ASSERT_TRUE(generation.ok()) << generation.error();
  const std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_EQ(requests.size(), kRounds + 1);

  // The first two rounds may wake the kept threads they need; from the
  // third request to the last, a thread of its own per round (or several,
  // as each of the round's pieces had) would make at least one per round.
  const size_t started = threads_started_between(requests[2].received_at, requests[kRounds].received_at);
  EXPECT_LT(started, kRounds - 2) << started << " threads started over " << kRounds - 2 << " rounds";
}

}  // namespace
}  // namespace zarvo
