// Hostile model servers on 127.0.0.1: an error answer whose body never ends,
// a body, a line or an event that grows without end. The transport holds at
// most its bounds, stops at a cancel and at its time limits, and never waits
// for the server to end the body.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "llm_transport/json_request.h"
#include "llm_transport/sse_reader.h"
#include "llm_transport/stream_request.h"
#include "llm_transport/transport_client.h"
#include "transport_fixture.h"

namespace zarvo::testing {
namespace {

using StreamOutcome = std::variant<OpenAiStreamOutcome, OpenAiTransportError>;
using JsonOutcome = std::variant<Json, OpenAiTransportError>;

// Longer than any of these requests may take; only a guard against a hang.
constexpr std::chrono::seconds kHangGuard{20};

struct HostileCase : TransportFixture {
  // Runs `request` on a thread of its own; a request still reading after the
  // guard fails the test and has its bodies cut, so the test itself ends.
  template <class Fn>
  auto bounded(Fn&& request) {
    auto future = std::async(std::launch::async, std::forward<Fn>(request));
    if (future.wait_for(kHangGuard) != std::future_status::ready) {
      ADD_FAILURE() << "the request still read the body after " << kHangGuard.count() << " s";
      provider.cut_bodies();
    }
    return future.get();
  }

  // Cancels the session once the server has been asked and has begun to answer.
  std::thread cancel_after_request(const std::string& session_id) {
    return std::thread([this, session_id] {
      while (provider.bytes_sent() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      request_cancel(session_id);
    });
  }
};

template <class Outcome>
const OpenAiTransportError& failed(const Outcome& outcome) {
  EXPECT_TRUE(std::holds_alternative<OpenAiTransportError>(outcome));
  return std::get<OpenAiTransportError>(outcome);
}

FakeReply endless_reply(int status, std::string first, std::string repeated, std::chrono::milliseconds delay = {}) {
  FakeReply reply = FakeReply::text(std::move(first), status, status == 200 ? "text/event-stream" : "application/json");
  reply.chunks.push_back(std::move(repeated));
  reply.endless = true;
  reply.chunk_delay = delay;
  return reply;
}

// A fast endless error body: the first 64 KiB are its text, read at each of
// the three attempts of both request kinds, and nothing waits for its end.
TEST(HostileAnswer, EndlessErrorBodyKeepsItsFirstBytes) {
  HostileCase c;
  c.provider.script({endless_reply(500, "{\"error\":{\"message\":\"", std::string(8192, 'x'))});
  StreamOutcome streamed = c.bounded([&] { return openai_stream_request(c.stream_request("hostile-500-stream")); });
  const OpenAiTransportError& error = failed(streamed);
  EXPECT_EQ(error.kind, TransportFaultKind::status);
  EXPECT_EQ(error.status, 500);
  ASSERT_TRUE(error.raw.has_value());
  EXPECT_EQ(error.raw->size(), kErrorBodyKeep);
  EXPECT_EQ(error.raw->rfind("{\"error\":{\"message\":\"xxx", 0), 0u);
  EXPECT_EQ(c.provider.request_count(), 3u);

  JsonOutcome answered = c.bounded([&] { return openai_json_request(c.json_request("hostile-500-json")); });
  const OpenAiTransportError& json_error = failed(answered);
  EXPECT_EQ(json_error.status, 500);
  ASSERT_TRUE(json_error.raw.has_value());
  EXPECT_EQ(json_error.raw->size(), kErrorBodyKeep);
  EXPECT_EQ(c.provider.request_count(), 6u);
}

// A slow endless error body: a cancel ends the read at once, for the streamed
// and the JSON request; without a cancel the read ends at its time limit with
// what arrived.
TEST(HostileAnswer, SlowEndlessErrorBodyStopsAtCancelAndAtItsTimeLimit) {
  HostileCase c;
  c.provider.script({endless_reply(500, "{\"error\":", " ", std::chrono::milliseconds(20))});

  std::thread canceller = c.cancel_after_request("s-1");
  StreamOutcome streamed = c.bounded([&] { return openai_stream_request(c.stream_request("hostile-slow-stream")); });
  canceller.join();
  EXPECT_EQ(failed(streamed).kind, TransportFaultKind::cancelled);
  EXPECT_EQ(c.provider.request_count(), 1u) << "a cancel is not retried";

  OpenAiJsonRequest cancelled_json = c.json_request("hostile-slow-json");
  std::atomic<bool> cancel{false};
  cancelled_json.cancelled = [&] { return cancel.load(); };
  // Cancelled once the server has been asked again and has begun to answer.
  const auto sent_before = c.provider.bytes_sent();
  std::thread json_canceller([&] {
    while (c.provider.request_count() < 2 || c.provider.bytes_sent() == sent_before)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel.store(true);
  });
  JsonOutcome answered = c.bounded([&] { return openai_json_request(cancelled_json); });
  json_canceller.join();
  EXPECT_EQ(failed(answered).kind, TransportFaultKind::cancelled);
  EXPECT_EQ(c.provider.request_count(), 2u);

  OpenAiStreamRequest limited = c.stream_request("hostile-slow-limit");
  limited.session_id = "s-2";
  limited.hooks.error_body_time_limit = std::chrono::milliseconds(200);
  StreamOutcome timed = c.bounded([&] { return openai_stream_request(limited); });
  const OpenAiTransportError& error = failed(timed);
  EXPECT_EQ(error.kind, TransportFaultKind::status);
  EXPECT_EQ(error.status, 500);
  ASSERT_TRUE(error.raw.has_value());
  EXPECT_EQ(error.raw->rfind("{\"error\":", 0), 0u) << *error.raw;
  EXPECT_EQ(c.provider.request_count(), 5u) << "three attempts, each ended by the limit";
}

// A 2xx body, one stream line and one event's data lines that never end are
// refused once they pass 16 MiB; the server has sent little more than that.
TEST(HostileAnswer, EndlessBodyLineAndEventStopAtTheAnswerLimit) {
  struct Case {
    const char* name;
    FakeReply reply;
    bool stream;
    std::string message;
  };
  std::string filler(64 << 10, 'x');
  std::vector<Case> cases = {
      {"json body", endless_reply(200, "{\"choices\":[\"", filler), false,
       "response body larger than " + std::to_string(kModelAnswerLimit) + " bytes refused"},
      {"stream line", endless_reply(200, "data: {\"choices\":\"", filler), true, kSseLineTooLong},
      {"stream event", endless_reply(200, "data: {\"choices\":\n", "data: " + filler + "\n"), true, kSseEventTooLong},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    HostileCase c;
    c.provider.script({test.reply});
    OpenAiTransportError error;
    if (test.stream) {
      error =
          failed(c.bounded([&] { return openai_stream_request(c.stream_request(std::string("limit-") + test.name)); }));
    } else {
      error = failed(c.bounded([&] { return openai_json_request(c.json_request(std::string("limit-") + test.name)); }));
    }
    EXPECT_EQ(error.kind, TransportFaultKind::parse);
    EXPECT_EQ(error.message, test.message);
    EXPECT_EQ(c.provider.request_count(), 1u) << "an answer over the limit is not asked for again";
    EXPECT_LT(c.provider.bytes_sent(), 3 * kModelAnswerLimit);
  }
}

// The reader's bounds on their own: exactly the limit is taken, one byte more
// is refused, and a line cut across many chunks counts as one.
TEST(HostileAnswer, SseReaderBoundsALineAndAnEvent) {
  auto ignore = [](const std::string&) -> Result<bool> { return false; };
  {
    SseEventReader reader;
    std::string chunk(1 << 20, 'x');
    Result<bool> fed = false;
    size_t fed_bytes = 0;
    while (fed.ok() && fed_bytes <= kModelAnswerLimit) {
      fed = reader.feed(chunk, ignore);
      fed_bytes += chunk.size();
    }
    ASSERT_FALSE(fed.ok());
    EXPECT_EQ(fed.error(), kSseLineTooLong);
  }
  {
    size_t seen = 0;
    SseEventReader reader;
    // Data of exactly the limit (its line feeds counted) is one event.
    std::string line = "data: " + std::string((1 << 20) - 1, 'y') + "\n";
    for (size_t i = 0; i < kModelAnswerLimit >> 20; ++i) ASSERT_TRUE(reader.feed(line, ignore).ok());
    auto whole = reader.feed("\n", [&](const std::string& data) -> Result<bool> {
      seen = data.size();
      return false;
    });
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(seen, kModelAnswerLimit - 1);
    for (size_t i = 0; i < kModelAnswerLimit >> 20; ++i) ASSERT_TRUE(reader.feed(line, ignore).ok());
    auto over = reader.feed("data: y\n", ignore);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), kSseEventTooLong);
  }
}

}  // namespace
}  // namespace zarvo::testing
