// One round's exchange of the OpenAI-protocol turn: the body by mode and
// provider, reading answers and tool calls, the JSON fallback after a failed
// stream, and the stream breaker's window.
#include <gtest/gtest.h>

#include "agent/openai_turn_request.h"
#include "agent/stream_breaker.h"
#include "app_state/app_state.h"
#include "helpers/time_ids.h"
#include "llm_transport/chat_runtime_entries.h"
#include "support/fake_provider.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

ResolvedModelSettings model(const std::string& name, const std::string& base = "http://127.0.0.1:1/v1",
                            std::optional<std::string> effort = std::nullopt, const std::string& protocol = "openai") {
  ResolvedModelSettings s;
  s.protocol = protocol;
  s.base_url = base;
  s.model = name;
  s.api_key = "sk-test";
  s.reasoning_effort = std::move(effort);
  return s;
}

Json body_for(const ResolvedModelSettings& settings, const std::string& mode, const std::string& tool_choice,
              bool tools) {
  const ProviderQuirks quirks = detect_provider_quirks(settings);
  OpenAiRoundOptions options;
  options.runtime_mode = mode;
  options.system_prompt = "sys";
  options.tool_choice = tool_choice;
  if (tools) options.tools = Json::array({Json{{"type", "function"}, {"function", {{"name", "Read"}}}}});
  options.thinking_disabled = resolve_thinking_mode(quirks, mode, tool_choice).disable_thinking;
  options.stream = mode != "wander";
  return build_openai_turn_body(settings, quirks, options, {Json{{"role", "user"}, {"content", "hi"}}});
}

TEST(OpenAiRequest, BodyByModeAndProvider) {
  struct Case {
    const char* label;
    Json body;
    Json expected_members;
    std::vector<std::string> absent;
  } cases[] = {
      {"wander never streams, is cool and short",
       body_for(model("gpt-4o"), "wander", "required", true),
       Json{{"stream", false}, {"temperature", 0.4}, {"max_tokens", 900}, {"tool_choice", "required"}},
       {"reasoning_split"}},
      {"deepseek takes no tool choice and gets thinking off",
       body_for(model("deepseek-chat"), "team", "auto", true),
       Json{{"thinking", {{"type", "disabled"}}}},
       {"tool_choice", "temperature"}},
      {"qwen in team mode switches thinking off",
       body_for(model("qwen-max"), "team", "auto", true),
       Json{{"enable_thinking", false}, {"tool_choice", "auto"}},
       {"reasoning_effort"}},
      {"a given effort is sent unchanged",
       body_for(model("any", "http://x", "high"), "team", "none", false),
       Json{{"reasoning_effort", "high"}, {"tool_choice", "none"}},
       {"tools"}},
      {"OpenAI's O1 on its public API gets low",
       body_for(model("O1-mini", "https://API.openai.com/v1", std::nullopt, "OpenAI"), "team", "auto", true),
       Json{{"reasoning_effort", "low"}},
       {}},
      {"one-character model gets none",
       body_for(model("o", "https://api.openai.com/v1"), "team", "auto", true),
       Json::object(),
       {"reasoning_effort"}},
      {"gpt-5 elsewhere gets none",
       body_for(model("gpt-5", "https://proxy.example/v1"), "team", "auto", true),
       Json::object(),
       {"reasoning_effort"}},
      {"minimax outside wander may split reasoning",
       body_for(model("MiniMax-M2", "https://api.minimax.io/v1"), "manuscript-editor", "auto", true),
       Json{{"reasoning_split", true}},
       {}},
  };
  for (const Case& c : cases) {
    for (const auto& [key, value] : c.expected_members.items())
      EXPECT_EQ(c.body.value(key, Json()), value) << c.label << " " << key << " in " << c.body.dump();
    for (const std::string& key : c.absent) EXPECT_FALSE(c.body.contains(key)) << c.label << " " << key;
    EXPECT_EQ(c.body["messages"][0], (Json{{"content", "sys"}, {"role", "system"}})) << c.label;
  }
}

TEST(OpenAiRequest, ReadingAnswersAndToolCalls) {
  EXPECT_EQ(parse_openai_turn_response(Json{{"choices", Json::array()}}).error(),
            "interactive runtime returned no choices");
  EXPECT_EQ(parse_openai_turn_response(Json::object()).error(), "interactive runtime returned no choices");
  EXPECT_EQ(parse_openai_turn_response(Json{{"choices", Json::array({Json{{"index", 0}}})}}).error(),
            "interactive runtime returned no message");

  Json message{{"content", nullptr},
               {"reasoning_content", " a "},
               {"reasoning", ""},
               {"reasoning_details", Json::array({Json{{"text", " b"}}, Json{{"content", "c "}},
                                                  Json{{"text", 5}, {"content", "skipped"}}})},
               {"tool_calls",
                Json::array({Json{{"id", "1"}, {"function", {{"name", "Read"}, {"arguments", "{bad"}}}},
                             Json{{"function", {{"name", "NoId"}}}},
                             Json{{"id", "3"}, {"function", {{"name", "List"}, {"arguments", Json::array({1})}}}},
                             Json{{"id", "4"}, {"function", {{"name", "Search"}}}},
                             Json{{"id", "5"}, {"function", {{"arguments", "{}"}}}}})}};
  auto parsed = parse_openai_turn_response(Json{{"choices", Json::array({Json{{"message", message}}})}});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().content, "");
  EXPECT_EQ(parsed.value().reasoning, "abc");
  ASSERT_EQ(parsed.value().tool_calls.size(), 3u);
  EXPECT_EQ(parsed.value().tool_calls[0].arguments, Json::object());
  EXPECT_EQ(parsed.value().tool_calls[1].arguments, Json::array({1}));
  EXPECT_EQ(parsed.value().tool_calls[2].arguments, Json::object());
}

class OpenAiSendTest : public ::testing::Test {
 protected:
  OpenAiSendTest() { state.chat_runtime_state = make_chat_runtime_state(); }

  OpenAiTurnSend send(bool stream, bool fallback, const FakeProvider& to, const std::string& model_name = "gpt-4o") {
    OpenAiTurnSend s;
    s.state = &state;
    s.runtime_mode = "manuscript-editor";
    s.settings = model(model_name, to.base_url());
    s.quirks = detect_provider_quirks(s.settings);
    s.body = Json{{"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})},
                  {"model", model_name},
                  {"stream", stream}};
    s.allow_json_fallback = fallback;
    s.hooks.sleep = [](std::chrono::milliseconds) {};
    return s;
  }

  AppState state;
  FakeProvider provider;
};

FakeReply broken_stream() { return FakeReply::sse({"data: {not json\n\n"}); }

Json reasoning_only_answer() {
  return Json{{"choices", Json::array({Json{{"message", {{"content", ""}, {"reasoning_content", "thinking"}}}}})}};
}

TEST_F(OpenAiSendTest, FailedStreamFallsBackToOneJsonRequest) {
  provider.script({broken_stream(), FakeReply::json(testing::openai_json_answer("from json"))});
  auto answer = send_openai_turn_request(send(true, true, provider));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value().content, "from json");
  EXPECT_TRUE(answer.value().fallback_used);
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].json()["stream"], false);
}

TEST_F(OpenAiSendTest, FallbackOutcomes) {
  struct Case {
    const char* label;
    std::vector<FakeReply> replies;
    bool stream;
    bool fallback;
    std::optional<std::string> error_part;
    size_t requests;
  } cases[] = {
      {"fallback with reasoning only is empty",
       {broken_stream(), FakeReply::json(reasoning_only_answer())},
       true,
       true,
       kEmptyFallbackResponse,
       2},
      {"the same answer to a plain request is taken",
       {FakeReply::json(reasoning_only_answer())},
       false,
       true,
       std::nullopt,
       1},
      {"failed fallback joins both texts",
       {broken_stream(), FakeReply::json(Json{{"error", {{"message", "nope"}}}}, 400)},
       true,
       true,
       "; provider fallback failed: ",
       2},
      {"without permission the stream error stands", {broken_stream()}, true, false, std::nullopt, 1},
      {"an HTTP status never falls back",
       {FakeReply::json(Json{{"error", {{"message", "bad"}}}}, 400)},
       true,
       true,
       "bad",
       1},
  };
  for (Case& c : cases) {
    FakeProvider fresh;
    fresh.script(c.replies);
    auto answer = send_openai_turn_request(send(c.stream, c.fallback, fresh));
    EXPECT_EQ(fresh.request_count(), c.requests) << c.label;
    if (c.error_part) {
      ASSERT_FALSE(answer.ok()) << c.label;
      EXPECT_NE(answer.error().find(*c.error_part), std::string::npos) << c.label << ": " << answer.error();
    } else if (c.fallback || !c.stream) {
      EXPECT_TRUE(answer.ok()) << c.label << ": " << answer.error();
    } else {
      EXPECT_FALSE(answer.ok()) << c.label;
    }
  }
}

TEST_F(OpenAiSendTest, TwoCountedStreamFailuresSwitchStreamingOffForTheKey) {
  // Nothing listens on port 1: every attempt fails to connect, a counted kind.
  OpenAiTurnSend keyed = send(true, true, provider, "qwen-refused");
  keyed.runtime_mode = "team";
  keyed.settings.base_url = "http://127.0.0.1:1/v1";
  for (int failure = 1; failure <= 2; ++failure) {
    EXPECT_FALSE(streaming_disabled_for("team", keyed.settings)) << failure;
    auto answer = send_openai_turn_request(keyed);
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("; provider fallback failed: "), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(streaming_disabled_for("team", keyed.settings));
  clear_stream_breaker(*stream_breaker_key("team", keyed.settings));
}

TEST(StreamBreaker, KeysOnlyForQwenDashscopeOrTheOfficialService) {
  EXPECT_EQ(stream_breaker_key(" team ", model("Qwen-Max", "https://X.example/v1/")),
            "team::https://x.example/v1::qwen-max");
  EXPECT_TRUE(stream_breaker_key("torvane", model("m", "https://dashscope.aliyuncs.com")));
  EXPECT_TRUE(stream_breaker_key("chatroom", model("m", "https://api.zarvo.cn/zarvo/v1")));
  EXPECT_FALSE(stream_breaker_key("wander", model("qwen")));
  EXPECT_FALSE(stream_breaker_key("team", model("gpt-4o", "https://api.openai.com")));
}

TEST(StreamBreaker, SecondFailureInTheWindowSwitchesStreamingOff) {
  const std::string key = "team::breaker-test::qwen";
  const unsigned __int128 t0 = 1'000'000;
  EXPECT_EQ(count_stream_failure(key, t0)->disabled_until, 0u);
  auto second = count_stream_failure(key, t0 + 1000);
  EXPECT_EQ(second->failures, 2u);
  EXPECT_EQ(second->disabled_until, t0 + 1000 + kStreamBreakerWindowMillis);
  // A third failure in the window moves the end out.
  EXPECT_EQ(count_stream_failure(key, t0 + 5000)->disabled_until, t0 + 5000 + kStreamBreakerWindowMillis);
  // A clock that went backwards counts as no time passed.
  EXPECT_EQ(count_stream_failure(key, t0 - 10)->failures, 4u);
  // Past the window it starts over.
  auto later = count_stream_failure(key, t0 + kStreamBreakerWindowMillis + 1);
  EXPECT_EQ(later->failures, 1u);
  EXPECT_EQ(later->disabled_until, 0u);
  clear_stream_breaker(key);
  EXPECT_FALSE(stream_breaker_entry(key));

  // Streaming is off for a keyed turn while its entry says so.
  const ResolvedModelSettings qwen = model("qwen-breaker", "http://127.0.0.1:9/v1");
  const std::string live_key = *stream_breaker_key("team", qwen);
  EXPECT_FALSE(streaming_disabled_for("team", qwen));
  (void)count_stream_failure(live_key, now_millis_u128());
  EXPECT_FALSE(streaming_disabled_for("team", qwen));
  (void)count_stream_failure(live_key, now_millis_u128());
  EXPECT_TRUE(streaming_disabled_for("team", qwen));
  EXPECT_FALSE(streaming_disabled_for("manuscript-editor", qwen));
  clear_stream_breaker(live_key);
  EXPECT_FALSE(streaming_disabled_for("team", qwen));
}

}  // namespace
}  // namespace zarvo
