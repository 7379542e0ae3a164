// The Anthropic-protocol turn over real curl and the scripted provider: a
// streamed tool_use block run and fed back, the request's form round by
// round, the end of a turn that keeps calling tools after a request without
// tools, block index bounds, HTTP errors and a cancel of a stalled stream.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "agent/anthropic_turn.h"
#include "agent/turn_loop_entry.h"
#include "app_state/app_state.h"
#include "app_state/streaming_curl_children.h"
#include "chat/chat_runtime_entries.h"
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
                          {"content_block", {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", Json::object()}}}});
}
std::string input_delta(int index, const std::string& partial) {
  return anthropic_event("content_block_delta", {{"type", "content_block_delta"},
                                                 {"index", index},
                                                 {"delta", {{"type", "input_json_delta"}, {"partial_json", partial}}}});
}
std::string text_delta(const std::string& text) {
  return anthropic_event("content_block_delta",
                         {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}});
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

  auto reply = run_anthropic_curl_turn(t.request("s1"));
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

TEST(AnthropicTurn, CancelOfAStalledStreamEndsTheTurnAndLeavesNoCurl) {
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
  while (runtime_events(*t.sink, "runtime:text-delta").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(end_chat_runtime_entry(*t.state, "s1").ok());
  kill_streaming_curl_child(*t.state, "s1");
  turn.join();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "chat generation cancelled");
  EXPECT_EQ(::kill(-pid, 0), -1);
}

}  // namespace
}  // namespace zarvo
