// Streamed requests against the scripted provider: events, retries before
// the first output only, the HTTP/1.1 move, cancellation and stalls.
#include <gtest/gtest.h>

#include <thread>

#include "llm_transport/stream_request.h"
#include "llm_transport/transport_client.h"
#include "support/recording_sink.h"
#include "transport_fixture.h"

namespace zarvo::testing {
namespace {

using Outcome = std::variant<OpenAiStreamOutcome, OpenAiTransportError>;

struct StreamCase : TransportFixture {
  ScopedRecordingSink sink;

  OpenAiStreamRequest request(const std::string& model, std::optional<std::string> session = "s-1") {
    return stream_request(model, std::move(session));
  }

  // (eventType, payload) of every runtime event, in order.
  std::vector<std::pair<std::string, Json>> runtime_events() {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& event : sink->named("runtime:event")) {
      Json envelope = event.payload();
      out.emplace_back(envelope["eventType"].get<std::string>(), envelope["payload"]);
    }
    return out;
  }
};

const OpenAiStreamOutcome& ok(const Outcome& outcome) {
  if (auto* error = std::get_if<OpenAiTransportError>(&outcome)) ADD_FAILURE() << transport_error_text(*error);
  return std::get<OpenAiStreamOutcome>(outcome);
}

const OpenAiTransportError& failed(const Outcome& outcome) {
  EXPECT_TRUE(std::holds_alternative<OpenAiTransportError>(outcome));
  return std::get<OpenAiTransportError>(outcome);
}

TEST(StreamRequest, AssemblesTextReasoningAndToolCallsWithTheirEvents) {
  StreamCase c;
  c.provider.script({FakeReply::sse({
      openai_delta_event({{"reasoning_content", "  thinking  "}}),
      openai_delta_event({{"content", "Hello"}}),
      openai_delta_event({{"content", ", world"}}),
      openai_tool_call_event(0, "call_a", "search", "{\"q\":"),
      openai_tool_call_event(0, "", "", "\"cats\"}"),
      openai_delta_event(Json::object(), "tool_calls"),
      openai_done_event(),
  })});
  auto outcome = openai_stream_request(c.request("stream-basic"));
  const auto& answer = ok(outcome);
  EXPECT_EQ(answer.content, "Hello, world");
  EXPECT_EQ(answer.finish_reason, "tool_calls");
  EXPECT_FALSE(answer.eof);
  ASSERT_EQ(answer.tool_calls.size(), 1u);
  EXPECT_EQ(answer.tool_calls[0].id, "call_a");
  EXPECT_EQ(answer.tool_calls[0].name, "search");
  EXPECT_EQ(answer.tool_calls[0].arguments, (Json{{"q", "cats"}}));

  auto events = c.runtime_events();
  std::vector<std::string> shape;
  for (const auto& [type, payload] : events) {
    if (type == "runtime:text-delta")
      shape.push_back(payload["stream"].get<std::string>() + ":" + payload["content"].get<std::string>());
    else if (type == "runtime:checkpoint")
      shape.push_back("checkpoint:" + payload["checkpointType"].get<std::string>());
    else shape.push_back(type + ":" + payload["phase"].get<std::string>());
  }
  EXPECT_EQ(shape, (std::vector<std::string>{"thought:thinking", "checkpoint:chat.thought_end",
                                             "runtime:stream-start:responding", "response:Hello", "response:, world"}));

  auto requests = c.provider.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("Accept"), "text/event-stream");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-test-key");
  EXPECT_EQ(requests[0].json()["model"], "stream-basic");
}

TEST(StreamRequest, CharactersSplitAcrossChunksAndCrLfLinesArriveWhole) {
  StreamCase c;
  std::string last = "data: " + Json{{"choices", {{{"delta", {{"content", "。"}}}, {"finish_reason", "stop"}}}}}.dump();
  c.provider.script({FakeReply::sse_split_utf8({
      "data: " + Json{{"choices", {{{"delta", {{"content", "你好，世界"}}}}}}}.dump() + "\r\n\r\n",
      last,  // no blank line: the end of the stream closes the event
  })});
  auto answer_outcome = openai_stream_request(c.request("stream-utf8"));
  const auto& answer = ok(answer_outcome);
  EXPECT_EQ(answer.content, "你好，世界。");
  EXPECT_TRUE(answer.eof);
  EXPECT_EQ(answer.finish_reason, "stop");
}

TEST(StreamRequest, DoneMarkerCompletesWithDoneReason) {
  StreamCase c;
  c.provider.script({FakeReply::sse({openai_delta_event({{"content", "x"}}), openai_done_event()})});
  auto answer_outcome = openai_stream_request(c.request("stream-done", std::nullopt));
  const auto& answer = ok(answer_outcome);
  EXPECT_TRUE(answer.done);
  EXPECT_EQ(answer.finish_reason, "done");
  EXPECT_TRUE(c.runtime_events().empty()) << "no session, no events";
}

TEST(StreamRequest, CutBeforeAnyOutputIsRetriedThenMovesToHttp11) {
  StreamCase c;
  FakeReply cut = FakeReply::sse({": keep-alive\n\n"});
  cut.cut = true;
  c.provider.script({cut});
  auto outcome = openai_stream_request(c.request("stream-cut-early"));
  const auto& error = failed(outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::partial_body);
  EXPECT_TRUE(error.http1);
  EXPECT_NE(error.message.find("; fallback failed: "), std::string::npos) << error.message;
  EXPECT_EQ(c.provider.request_count(), 6u) << "three attempts on each client";
  ASSERT_EQ(c.pauses->size(), 4u);
  EXPECT_GE((*c.pauses)[0].count(), 450);
  EXPECT_LT((*c.pauses)[0].count(), 610);
  EXPECT_GE((*c.pauses)[1].count(), 900);
  EXPECT_LT((*c.pauses)[1].count(), 1060);

  std::vector<Json> retries;
  for (const auto& [type, payload] : c.runtime_events())
    if (type == "runtime:checkpoint" && payload["checkpointType"] == "chat.stream_retry") retries.push_back(payload);
  ASSERT_EQ(retries.size(), 4u);
  EXPECT_EQ(retries[0]["summary"], "stream interrupted; retrying model turn");
  EXPECT_EQ(retries[0]["payload"],
            (Json{{"attempt", 2}, {"maxAttempts", 3}, {"reason", "partial_body"}, {"transport", "default"}}));
  EXPECT_EQ(retries[2]["payload"]["transport"], "http1.1");
}

TEST(StreamRequest, CutAfterOutputIsNotRetried) {
  StreamCase c;
  FakeReply cut = FakeReply::sse({openai_delta_event({{"reasoning_content", "step one"}}),
                                  openai_delta_event({{"reasoning_content", "step two"}})});
  cut.cut = true;
  c.provider.script({cut, FakeReply::sse({openai_delta_event({{"content", "late"}}, "stop")})});
  auto error_outcome = openai_stream_request(c.request("stream-cut-late"));
  const auto& error = failed(error_outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::partial_body);
  EXPECT_FALSE(error.http1) << "no move to HTTP/1.1 once output was shown";
  EXPECT_EQ(c.provider.request_count(), 1u);
  EXPECT_TRUE(c.pauses->empty());
}

TEST(StreamRequest, CleanCloseWithoutTerminalEventIsPartialBody) {
  StreamCase c;
  c.provider.script({FakeReply::sse({openai_delta_event({{"content", "half"}})})});
  auto error_outcome = openai_stream_request(c.request("stream-no-terminal"));
  const auto& error = failed(error_outcome);
  EXPECT_EQ(error.message, "stream closed before a terminal chat completion event");
  EXPECT_EQ(error.kind, TransportFaultKind::partial_body);
  EXPECT_EQ(c.provider.request_count(), 1u) << "text was shown, so no retry";
}

TEST(StreamRequest, ThreeServiceUnavailableAnswersGiveTheStatusFailure) {
  StreamCase c;
  c.provider.script({FakeReply::error(503, "{\"error\":{\"message\":\"overloaded\"}}")});
  auto error_outcome = openai_stream_request(c.request("stream-503"));
  const auto& error = failed(error_outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::status);
  EXPECT_EQ(error.status, 503);
  EXPECT_EQ(error.message.rfind("AI request failed: HTTP 503 overloaded", 0), 0u) << error.message;
  EXPECT_EQ(c.provider.request_count(), 3u) << "a status failure does not move to HTTP/1.1";
}

TEST(StreamRequest, InvalidEventDataEndsWithoutRetry) {
  StreamCase c;
  c.provider.script({FakeReply::sse({"data: {not json\n\n"})});
  auto error_outcome = openai_stream_request(c.request("stream-bad-event"));
  const auto& error = failed(error_outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::parse);
  EXPECT_EQ(error.message.rfind("Invalid SSE JSON: ", 0), 0u);
  EXPECT_EQ(c.provider.request_count(), 1u);
}

TEST(StreamRequest, HugeToolCallIndexIsRefused) {
  StreamCase c;
  c.provider.script({FakeReply::sse({openai_tool_call_event(4000000, "x", "f", "{}")})});
  auto error_outcome = openai_stream_request(c.request("stream-huge-index"));
  const auto& error = failed(error_outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::parse);
  EXPECT_NE(error.message.find("tool call index"), std::string::npos);
}

TEST(StreamRequest, CancelStopsASilentStream) {
  StreamCase c;
  FakeReply silent = FakeReply::sse({openai_delta_event({{"reasoning_content", "hmm"}})});
  silent.stall = true;
  c.provider.script({silent});
  std::thread canceller([&] {
    while (c.provider.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.request_cancel("s-1");
  });
  // The stream stays silent until the test ends: the request ends by the
  // cancel (its kind says so), never by the chunk wait.
  auto outcome = openai_stream_request(c.request("stream-cancel"));
  canceller.join();
  const auto& error = failed(outcome);
  EXPECT_EQ(error.message, "chat generation cancelled");
  EXPECT_EQ(error.kind, TransportFaultKind::cancelled);
  Error as_error = transport_failure(error);
  EXPECT_EQ(as_error.kind, ErrorKind::Cancelled) << "callers tell a cancellation by its kind";
  EXPECT_EQ(as_error.message, "chat generation cancelled");
  EXPECT_EQ(c.provider.request_count(), 1u);
}

TEST(StreamRequest, StalledStreamEndsWithTimeout) {
  StreamCase c;
  FakeReply silent = FakeReply::sse({": opened\n\n"});
  silent.stall = true;
  c.provider.script({silent});
  auto r = c.request("stream-stall");
  r.hooks.stall_limit = std::chrono::milliseconds(100);
  auto error_outcome = openai_stream_request(r);
  const auto& error = failed(error_outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::timeout);
  EXPECT_EQ(c.provider.request_count(), 3u) << "nothing was shown, so the time-out is retried";
}

TEST(StreamRequest, UnauthorizedAnswerIsRefreshedOnce) {
  StreamCase c;
  c.provider.script({FakeReply::error(401), FakeReply::sse({openai_delta_event({{"content", "ok"}}, "stop")})});
  auto r = c.request("stream-401");
  int refreshes = 0;
  r.hooks.on_401 = [&](const std::string& url, const std::optional<std::string>& key,
                       std::string_view label) -> Result<std::optional<std::string>> {
    ++refreshes;
    EXPECT_EQ(url, c.provider.base_url() + "/chat/completions");
    EXPECT_EQ(key, "sk-test-key");
    EXPECT_EQ(label, "streaming-http-401");
    return std::optional<std::string>("sk-fresh");
  };
  auto outcome = openai_stream_request(r);
  EXPECT_EQ(ok(outcome).content, "ok");
  EXPECT_EQ(refreshes, 1);
  auto requests = c.provider.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-fresh");
}

}  // namespace
}  // namespace zarvo::testing
