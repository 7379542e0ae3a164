// The Anthropic-protocol turn over real curl and the scripted provider: a
// streamed tool_use block run and fed back, the request's form round by
// round, the end of a turn that keeps calling tools after a request without
// tools, block index bounds, HTTP errors and a cancel of a stalled stream.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <thread>

#include "agent/anthropic_turn.h"
#include "agent/turn_loop_entry.h"
#include "app_state/app_state.h"
#include "app_state/streaming_curl_children.h"
#include "chat/chat_channel.h"
#include "session/session_bundles.h"
#include "session/session_transcript_writing.h"
#include "turn_loops/curl_turn_fixture.h"

namespace zarvo {
namespace {

using testing::anthropic_event;
using testing::FakeProvider;
using testing::FakeReply;
using testing::runtime_events;

std::string tool_use_start(int index, const std::string& id, const std::string& name) {
  return anthropic_event("content_block_start",
                         {{"type", "content_block_start"},
                          {"index", index},
                          {"content_block",
                           {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", Json::object()}}}});
}
std::string input_delta(int index, const std::string& partial) {
  return anthropic_event("content_block_delta", {{"type", "content_block_delta"},
                                                 {"index", index},
                                                 {"delta", {{"type", "input_json_delta"}, {"partial_json", partial}}}});
}
std::string text_delta(const std::string& text) {
  return anthropic_event("content_block_delta", {{"type", "content_block_delta"},
                                                 {"index", 0},
                                                 {"delta", {{"type", "text_delta"}, {"text", text}}}});
}
std::string message_stop() { return anthropic_event("message_stop", {{"type", "message_stop"}}); }

FakeReply read_notes_reply(const std::string& id = "toolu_1") {
  return FakeReply::sse({anthropic_event("message_start", {{"type", "message_start"}}), tool_use_start(0, id, "Read"),
                         input_delta(0, "{\"path\":"), input_delta(0, "\"workspace://notes.md\"}"), message_stop()});
}
FakeReply text_reply(const std::string& text) { return FakeReply::sse({text_delta(text), message_stop()}); }

struct Turn : testing::CurlTurnFixture {
  TurnLoopRequest request(const std::string& session, const std::string& mode = "chat") {
    return CurlTurnFixture::request({"anthropic", provider.base_url() + "/", "claude-test", "ak-1", std::nullopt},
                                    session, mode);
  }
};

TEST(AnthropicTurn, RunsAStreamedReadAndFeedsItsResultBack) {
  Turn t;
  ASSERT_TRUE(testing::add_chat_session(*t.state, "s1", std::nullopt));
  t.provider.script({read_notes_reply(), text_reply("Your notes say hello.")});

  // Through the protocol's turn entry.
  auto reply = run_anthropic_turn(t.request("s1"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, "Your notes say hello.");

  ASSERT_EQ(t.provider.request_count(), 2u);
  auto first = t.provider.requests()[0];
  EXPECT_EQ(first.path, "/v1/messages");
  EXPECT_EQ(first.header("x-api-key"), "ak-1");
  EXPECT_EQ(first.header("anthropic-version"), "2023-06-01");
  Json body = first.json();
  EXPECT_EQ(body["model"], "claude-test");
  EXPECT_EQ(body["max_tokens"], 2048);
  EXPECT_EQ(body["stream"], true);
  EXPECT_TRUE(body["system"].is_string());
  EXPECT_FALSE(body.contains("tool_choice"));

  Json second = t.body(1);
  const Json& last = second["messages"].back();
  EXPECT_EQ(last["role"], "user");
  const Json& result = last["content"].at(0);
  EXPECT_EQ(result["type"], "tool_result");
  EXPECT_EQ(result["tool_use_id"], "toolu_1");
  EXPECT_NE(result["content"].dump().find("the notes' own words"), std::string::npos) << result.dump();
  const Json& asked = second["messages"][second["messages"].size() - 2];
  EXPECT_EQ(asked["content"].back()["input"], Json({{"path", "workspace://notes.md"}}));

  auto starts = runtime_events(*t.sink, "runtime:tool-start");
  auto ends = runtime_events(*t.sink, "runtime:tool-end");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["callId"], "toolu_1");
  EXPECT_EQ(starts[0]["name"], "Read");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["output"]["success"], true) << ends[0].dump();

  auto meta = get_session_transcript_meta(t.state->store_path, "s1");
  ASSERT_TRUE(meta.ok() && *meta);
  EXPECT_EQ((*meta)->protocol, "anthropic");
  EXPECT_EQ((*meta)->model_name, std::optional<std::string>("claude-test"));
}

// The round is written beside the next request, but a round that may have
// changed something (a read, here: only catalog rows that change nothing
// are spared) is in the bundle before the model is asked again.
TEST(AnthropicTurn, ARoundThatMayHaveChangedSomethingIsInTheBundleBeforeTheNextRequest) {
  Turn t;
  ASSERT_TRUE(testing::add_chat_session(*t.state, "s1", std::nullopt));
  std::promise<void> release;
  FakeReply answer = text_reply("Your notes say hello.");
  answer.held = release.get_future().share();
  t.provider.script({read_notes_reply(), answer});
  std::future<Result<std::string>> reply =
      std::async(std::launch::async, [&] { return run_anthropic_turn(t.request("s1")); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (t.provider.request_count() < 2 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(t.provider.request_count(), 2u);
  auto messages = load_session_bundle(t.state->store_path, "s1");
  release.set_value();
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_FALSE(messages->empty());
  EXPECT_EQ(messages->back().value("role", ""), "tool") << Json(*messages).dump();
  EXPECT_EQ(messages->back().value("tool_call_id", ""), "toolu_1");
  Result<std::string> done = reply.get();
  ASSERT_TRUE(done.ok()) << done.error();
  auto after = load_session_bundle(t.state->store_path, "s1");
  ASSERT_TRUE(after.ok() && !after->empty());
  EXPECT_EQ(after->back(), Json({{"role", "assistant"}, {"content", "Your notes say hello."}}));
}

TEST(AnthropicTurn, WanderAsksForAToolOnlyOnItsFirstRequest) {
  Turn t;
  t.provider.script({read_notes_reply(), text_reply("done")});
  auto reply = run_anthropic_curl_turn(t.request("", "wander"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  ASSERT_EQ(t.provider.request_count(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(t.body(i)["max_tokens"], 900);
  ASSERT_TRUE(t.body(0).contains("tools"));
  EXPECT_EQ(t.body(0)["tool_choice"], Json({{"type", "any"}}));
  EXPECT_FALSE(t.body(1).contains("tool_choice"));
}

TEST(AnthropicTurn, RepeatedRoundsEndWithTheNoticeAndTheLastCallsAreNotRun) {
  Turn t;
  ASSERT_TRUE(testing::add_chat_session(*t.state, "s1", std::nullopt));
  // The same Read three times: the third request carries the notice and no
  // tools, and its call is dropped; the reply is the closing note.
  t.provider.script({read_notes_reply(), read_notes_reply(), read_notes_reply()});
  auto reply = run_anthropic_curl_turn(t.request("s1"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  ASSERT_EQ(t.provider.request_count(), 3u);
  Json third = t.body(2);
  EXPECT_FALSE(third.contains("tools"));
  EXPECT_EQ(third["messages"].back()["role"], "user");
  EXPECT_NE(third["messages"].back().dump().find("你已经重复执行了同样的工具调用"), std::string::npos);
  EXPECT_EQ(runtime_events(*t.sink, "runtime:tool-start").size(), 2u);
  EXPECT_FALSE(reply->empty());
  bool guarded = false;
  for (const Json& e : runtime_events(*t.sink, "runtime:checkpoint"))
    if (e["checkpointType"] == "chat.loop_guard") guarded = true;
  EXPECT_TRUE(guarded);
}

TEST(AnthropicTurn, StreamFaultsEndTheTurnWithTheirTexts) {
  struct Case {
    const char* name;
    FakeReply reply;
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {"block index above 255", FakeReply::sse({tool_use_start(256, "t", "Read"), message_stop()}),
       "Invalid Anthropic SSE content block index: 256"},
      {"event that is not JSON", FakeReply::sse({"data: {not json\n\n"}), "Invalid Anthropic SSE JSON: "},
      {"HTTP 500", FakeReply::error(500, "{\"error\":{\"message\":\"x\"}}"), "AI request failed: HTTP 500"},
  };
  for (const auto& c : cases) {
    Turn t;
    t.provider.script({c.reply});
    auto reply = run_anthropic_curl_turn(t.request(""));
    ASSERT_FALSE(reply.ok()) << c.name;
    EXPECT_EQ(reply.error().rfind(c.error_prefix, 0), 0u) << c.name << ": " << reply.error();
  }
}

TEST(AnthropicTurn, ChatCancelOfAStalledStreamEndsTheTurnAndLeavesNoCurl) {
  Turn t;
  ASSERT_TRUE(testing::add_chat_session(*t.state, "s1", std::nullopt));
  FakeReply stalled = FakeReply::sse({text_delta("thinking about it")});
  stalled.stall = true;
  t.provider.script({stalled});

  Result<std::string> reply = Error{"not run"};
  std::thread turn([&] { reply = run_anthropic_curl_turn(t.request("s1")); });
  pid_t pid = -1;
  while (pid < 0) {
    pid = t.state->streaming_curl_children->by_session
              .with([](auto& children) -> pid_t {
                auto it = children.find("s1");
                return it == children.end() ? -1 : it->second->with([](CurlProcess& p) { return p.pid; }).value();
              })
              .value();
    if (pid < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  while (runtime_events(*t.sink, "runtime:text-delta").empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(handle_chat_channel(*t.state, "chat:cancel", Json{{"sessionId", "s1"}}).ok());
  turn.join();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "chat generation cancelled");
  EXPECT_EQ(::kill(-pid, 0), -1);
}

// Events fed straight into one response's reader.
struct StreamCase {
  const char* name;
  std::vector<Json> events;
  std::vector<std::pair<std::string, Json>> calls;  // id, arguments
  std::string text;
};

TEST(AnthropicTurn, BlocksBecomeCallsByTheCasesOfTheProtocol) {
  auto start = [](std::optional<int> index, const std::string& id, const std::string& name, Json input) {
    Json e{{"type", "content_block_start"},
           {"content_block", {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}}}};
    if (index) e["index"] = *index;
    return e;
  };
  auto fragment = [](std::optional<int> index, const std::string& partial) {
    Json e{{"type", "content_block_delta"}, {"delta", {{"type", "input_json_delta"}, {"partial_json", partial}}}};
    if (index) e["index"] = *index;
    return e;
  };
  auto text = [](const std::string& piece) {
    return Json{{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece}}}};
  };
  const std::vector<StreamCase> cases = {
      {"fragments are joined and parsed",
       {start(0, "a", "Read", Json::object()), fragment(0, "{\"pa"), fragment(0, "th\":1}")},
       {{"a", {{"path", 1}}}},
       ""},
      {"a block without fragments keeps its start input",
       {start(0, "a", "Read", {{"path", "x"}})},
       {{"a", {{"path", "x"}}}},
       ""},
      {"a delta without index goes to position 0",
       {start(0, "a", "Read", Json::object()), fragment(std::nullopt, "{\"k\":2}")},
       {{"a", {{"k", 2}}}},
       ""},
      {"a text block at 0 and a tool block at 1 with a blank id: the id is made from the label and the place",
       {text("hi"), start(1, " ", "List", Json::object())},
       {{"call-s1-2", Json::object()}},
       "hi"},
      {"a start without index appends",
       {start(std::nullopt, "a", "List", Json::object()), start(std::nullopt, "b", "List", Json::object())},
       {{"a", Json::object()}, {"b", Json::object()}},
       ""},
      {"a block without a name gives no call", {start(0, "a", "", Json::object())}, {}, ""},
      {"unparsable arguments become an empty object",
       {start(0, "a", "Read", Json::object()), fragment(0, "{oops")},
       {{"a", Json::object()}},
       ""},
      {"thinking and signature pieces are ignored",
       {Json{
           {"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "thinking_delta"}, {"thinking", "hm"}}}}},
       {},
       ""},
  };
  for (const auto& c : cases) {
    Turn t;
    StreamedTextPieces pieces(*t.state, std::string("s1"), "chat");
    auto stream = anthropic_turn_stream(pieces, std::string("s1"), "chat");
    for (const Json& e : c.events) ASSERT_TRUE(stream->take_event(e.dump()).ok()) << c.name;
    CurlTurnResponse response = stream->response("");
    ASSERT_EQ(response.calls.size(), c.calls.size()) << c.name;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(response.calls[i].id, c.calls[i].first) << c.name;
      EXPECT_EQ(response.calls[i].arguments, c.calls[i].second) << c.name;
    }
    EXPECT_EQ(response.text, c.text) << c.name;
  }
}

TEST(AnthropicTurn, TextIsStreamedLiveOnlyBeforeAToolBlockAndOnlyWithASession) {
  for (bool with_session : {true, false}) {
    Turn t;
    std::optional<std::string> session = with_session ? std::optional<std::string>("s1") : std::nullopt;
    StreamedTextPieces pieces(*t.state, session, "chat");
    auto stream = anthropic_turn_stream(pieces, session, "chat");
    for (const char* piece : {"a", "b"})
      ASSERT_TRUE(
          stream
              ->take_event(
                  Json{{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", piece}}}}.dump())
              .ok());
    ASSERT_TRUE(stream
                    ->take_event(Json{{"type", "content_block_start"},
                                      {"index", 1},
                                      {"content_block", {{"type", "tool_use"}, {"id", "x"}, {"name", "Read"}}}}
                                     .dump())
                    .ok());
    ASSERT_TRUE(
        stream
            ->take_event(
                Json{{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "c"}}}}.dump())
            .ok());
    EXPECT_EQ(stream->response("").text, "abc");

    std::vector<std::string> seen;
    for (const auto& e : t.sink->named("runtime:event")) {
      Json envelope = e.payload();
      std::string type = envelope["eventType"];
      if (type == "runtime:checkpoint") seen.push_back(envelope["payload"]["checkpointType"]);
      else if (type == "runtime:stream-start") seen.push_back("start:" + std::string(envelope["payload"]["phase"]));
      else if (type == "runtime:text-delta") seen.push_back("delta:" + std::string(envelope["payload"]["content"]));
    }
    std::vector<std::string> expected;
    if (with_session) expected = {"chat.thought_end", "start:responding", "delta:a", "chat.thought_end", "delta:b"};
    EXPECT_EQ(seen, expected) << with_session;
  }
}

TEST(AnthropicTurn, RequestFormWithoutKeyAndWithoutTools) {
  Turn t;
  TurnLoopRequest turn = t.request("s1");
  turn.settings.api_key.reset();
  std::vector<Json> messages = {Json{{"role", "system"}, {"content", "dropped"}},
                                Json{{"role", "user"}, {"content", "hello"}}};
  StreamingCurlRequest request = anthropic_turn_request(turn, CurlTurnRound{messages, "sys", {}, true});
  EXPECT_EQ(request.extra_headers, (std::vector<std::string>{"x-api-key: ", "anthropic-version: 2023-06-01"}));
  EXPECT_EQ(request.url, t.provider.base_url() + "/messages");
  EXPECT_FALSE(request.body.contains("tools"));
  EXPECT_FALSE(request.body.contains("tool_choice"));
  ASSERT_EQ(request.body["messages"].size(), 1u);
  EXPECT_EQ(request.body["messages"][0]["role"], "user");
  EXPECT_EQ(request.session_id, std::optional<std::string>("s1"));
}

}  // namespace
}  // namespace zarvo
