// The Gemini-protocol turn over real curl and the scripted provider: the
// address with its key, a function call run and answered, the chunk reading
// (finish reasons, ids, text after a call), the budget of tool rounds with
// the calls of the request past it left unrun, and a recording curl that
// shows what the command line carries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "agent/gemini_turn.h"
#include "agent/turn_hard_stop.h"
#include "agent/turn_loop_entry.h"
#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "turn_loops/curl_turn_fixture.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;
using testing::runtime_events;

std::string chunk(const Json& parts, const std::string& finish_reason = "") {
  Json candidate = {{"content", {{"role", "model"}, {"parts", parts}}}};
  if (!finish_reason.empty()) candidate["finishReason"] = finish_reason;
  return "data: " + Json{{"candidates", Json::array({candidate})}}.dump() + "\n\n";
}
Json call_part(const std::string& name, const Json& args, const std::string& id = "") {
  Json call = {{"name", name}, {"args", args}};
  if (!id.empty()) call["id"] = id;
  return {{"functionCall", call}};
}
Json text_part(const std::string& text) { return {{"text", text}}; }

struct Turn : testing::CurlTurnFixture {
  TurnLoopRequest request(const std::string& session, const std::string& mode = "chat") {
    return CurlTurnFixture::request({"gemini", provider.base_url() + "//", "gem-1", " k ", std::nullopt}, session,
                                    mode);
  }
};

TEST(GeminiTurn, AddressCarriesTheTrimmedKeyAndStreamsAndAToolRoundIsAnswered) {
  Turn t;
  ASSERT_TRUE(testing::add_chat_session(*t.state, "s1", std::nullopt));
  t.provider.script({FakeReply::sse({chunk(Json::array(
                         {text_part("Let me look. "), call_part("Read", {{"path", "workspace://notes.md"}})}))}),
                     FakeReply::sse({chunk(Json::array({text_part("They say hello.")}), "STOP")})});
  // Through the protocol's turn entry.
  auto reply = run_gemini_turn(t.request("s1", "wander"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, "They say hello.");

  auto requests = t.provider.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/v1/models/gem-1:streamGenerateContent");
  EXPECT_EQ(requests[0].query, "alt=sse&key=k");  // as the server parsed it, names sorted
  EXPECT_EQ(requests[0].header("authorization"), "");
  Json first = t.body(0);
  EXPECT_TRUE(first["system_instruction"]["parts"][0]["text"].is_string());
  ASSERT_TRUE(first.contains("tools"));
  EXPECT_FALSE(first["tools"][0]["functionDeclarations"].empty());
  EXPECT_EQ(first["toolConfig"], Json({{"functionCallingConfig", {{"mode", "ANY"}}}}));
  Json second = t.body(1);
  EXPECT_FALSE(second.contains("toolConfig"));
  const Json& answer = second["contents"].back();
  EXPECT_EQ(answer["role"], "user");
  const Json& response = answer["parts"][0]["functionResponse"];
  EXPECT_EQ(response["id"], "call-s1-1");
  EXPECT_EQ(response["name"], "Read");
  EXPECT_NE(response["response"]["result"].dump().find("the notes' own words"), std::string::npos);

  // The text before the call streamed live, then came again whole as thought.
  std::vector<std::string> streams;
  for (const Json& e : runtime_events(*t.sink, "runtime:text-delta")) streams.push_back(e["stream"]);
  EXPECT_EQ(streams, (std::vector<std::string>{"response", "thought", "response"}));
}

TEST(GeminiTurn, ChunkReadingByTheCasesOfTheProtocol) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    size_t expected_calls;
    std::vector<std::string> expected_ids;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"STOP ends reading; what follows is never read",
       {chunk(Json::array({text_part("a")}), "STOP"), chunk(Json::array({text_part("b")}))},
       0,
       {},
       "a"},
      {"lower-case stop is not terminal",
       {chunk(Json::array({text_part("a")}), "stop"), chunk(Json::array({text_part("b")}))},
       0,
       {},
       "ab"},
      {"[DONE] ends reading",
       {chunk(Json::array({text_part("a")})), "data: [DONE]\n\n", chunk(Json::array({text_part("b")}))},
       0,
       {},
       "a"},
      {"a call with a blank name is no call; the text is the answer",
       {chunk(Json::array({call_part(" ", Json::object()), text_part("only text")}))},
       0,
       {},
       "only text"},
      {"calls without ids are numbered; a repeated id is dropped",
       {chunk(Json::array({call_part("List", {{"path", "workspace://"}}), call_part("List", {{"path", "workspace://a"}}),
                           call_part("Read", {{"path", "x"}}, "same"), call_part("Read", {{"path", "y"}}, "same")}))},
       3,
       {"call-s1-1", "call-s1-2", "same"},
       ""},
  };
  for (const auto& c : cases) {
    Turn t;
    ASSERT_TRUE(testing::add_chat_session(*t.state, "s1", std::nullopt));
    t.provider.script(
        {FakeReply::sse(c.events), FakeReply::sse({chunk(Json::array({text_part("after tools")}), "STOP")})});
    auto reply = run_gemini_curl_turn(t.request("s1"));
    ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error();
    auto starts = runtime_events(*t.sink, "runtime:tool-start");
    ASSERT_EQ(starts.size(), c.expected_calls) << c.name;
    for (size_t i = 0; i < c.expected_ids.size(); ++i) EXPECT_EQ(starts[i]["callId"], c.expected_ids[i]) << c.name;
    EXPECT_EQ(*reply, c.expected_calls ? "after tools" : c.reply) << c.name;
  }
}

// Past the turn's round limit (the chat turn's 100 by default, or the one the
// turn is given, as a subagent child's 24) the request offers no tools and
// its call is not run.
TEST(GeminiTurn, PastTheBudgetTheRequestHasNoToolsAndItsCallIsNotRun) {
  for (const std::optional<unsigned> given : {std::optional<unsigned>(), std::optional<unsigned>(24)}) {
    const unsigned rounds = given.value_or(kToolRoundBudget);
    SCOPED_TRACE(rounds);
    Turn t;
    std::vector<FakeReply> replies;
    for (unsigned i = 0; i <= rounds; ++i)
      replies.push_back(
          FakeReply::sse({chunk(Json::array({text_part(i == rounds ? "final words" : ""),
                                             call_part("Read", {{"path", "workspace://n" + std::to_string(i)}})}))}));
    t.provider.script(replies);
    TurnLoopRequest request = t.request("");
    if (given) request.max_tool_rounds = *given;
    auto reply = run_gemini_curl_turn(request);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, "final words");
    ASSERT_EQ(t.provider.request_count(), rounds + 1);
    EXPECT_TRUE(t.body(rounds - 1).contains("tools"));
    Json last = t.body(rounds);
    EXPECT_FALSE(last.contains("tools"));
    EXPECT_NE(last["contents"].back().dump().find("你已经用完本次会话允许的工具轮次预算"), std::string::npos);
    EXPECT_EQ(runtime_events(*t.sink, "runtime:tool-start").size(), rounds);
  }
}

TEST(GeminiTurn, TheCommandLineCarriesNoKeyNoBodyAndNoAddress) {
  Turn t;
  auto bin = t.env.root() / "bin";
  std::filesystem::create_directories(bin);
  auto argv_file = t.env.root() / "argv";
  auto answer_file = t.env.root() / "answer";
  testing::write_file(answer_file, chunk(Json::array({text_part("hi")}), "STOP") + "\n__ZARVO_HTTP_STATUS__:200");
  testing::write_file(bin / "curl", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argv_file.string() +
                                        "'\ncat > /dev/null\ncat '" + answer_file.string() + "'\n");
  ::chmod((bin / "curl").c_str(), 0755);
  Result<std::string> reply = Error{"not run"};
  {
    testing::PathFirst path(bin.string());
    reply = run_gemini_curl_turn(t.request(""));
  }
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, "hi");
  std::string argv = testing::read_file(argv_file);
  ASSERT_FALSE(argv.empty());
  for (const char* absent : {"key=", "streamGenerateContent", "127.0.0.1", "read my notes", "system_instruction"})
    EXPECT_EQ(argv.find(absent), std::string::npos) << absent << " in " << argv;
}

TEST(GeminiTurn, AddressOfBaseModelAndKey) {
  struct Case {
    std::string base;
    std::optional<std::string> key;
    std::string url;
  };
  const std::vector<Case> cases = {
      {" https://g.example/v1beta/// ", std::string(" k "),
       "https://g.example/v1beta/models/m:streamGenerateContent?key=k&alt=sse"},
      {"https://g.example/v1beta", std::nullopt, "https://g.example/v1beta/models/m:streamGenerateContent?alt=sse"},
      {"https://g.example/v1beta", std::string("   "),
       "https://g.example/v1beta/models/m:streamGenerateContent?alt=sse"},
      // A key can neither add a parameter nor cut the address short.
      {"https://g.example", std::string("a&alt=json#x y"),
       "https://g.example/models/m:streamGenerateContent?key=a%26alt%3Djson%23x%20y&alt=sse"},
  };
  for (const auto& c : cases) {
    ResolvedModelSettings settings{"gemini", c.base, "m", c.key, std::nullopt};
    EXPECT_EQ(gemini_stream_url(settings), c.url) << c.base;
  }
}

TEST(GeminiTurn, BodyOffersToolsOnlyWhenThereAreDeclarations) {
  Turn t;
  TurnLoopRequest turn = t.request("s1", "wander");
  std::vector<Json> messages = {Json{{"role", "system"}, {"content", "dropped"}},
                                Json{{"role", "user"}, {"content", " hello "}}};
  std::vector<Json> no_function = {Json{{"type", "function"}}};
  StreamingCurlRequest request = gemini_turn_request(turn, CurlTurnRound{messages, "sys", no_function, true});
  EXPECT_FALSE(request.body.contains("tools"));
  EXPECT_FALSE(request.body.contains("toolConfig"));
  EXPECT_EQ(request.body["contents"], Json::parse(R"([{"parts":[{"text":"hello"}],"role":"user"}])"));
  EXPECT_EQ(request.body["system_instruction"], Json::parse(R"({"parts":[{"text":"sys"}]})"));
  EXPECT_TRUE(request.extra_headers.empty());
  EXPECT_EQ(request.body.size(), 2u);
}

TEST(GeminiTurn, AnHttpErrorIsTheTurnsTextAndItsLogLineHidesTheKey) {
  Turn t;
  t.state = testing::make_test_app_state(t.env, Json{{"debug_log_enabled", true}});
  t.provider.script({FakeReply::error(500, "{\"error\":{\"message\":\"x\"}}")});
  TurnLoopRequest turn = t.request("");
  turn.settings.api_key = "gk-secret-77";
  auto reply = run_gemini_curl_turn(turn);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().rfind("AI request failed: HTTP 500", 0), 0u) << reply.error();
  EXPECT_NE(reply.error().find("x"), std::string::npos);
  EXPECT_EQ(reply.error().find("gk-secret-77"), std::string::npos);
  auto logs = t.state->store->with([](AppStore& s) { return s.debug_logs; }).value();
  size_t http_lines = 0;
  for (const auto& line : logs) {
    EXPECT_EQ(line.find("gk-secret-77"), std::string::npos) << line;
    if (line.find("[ai-http]") != std::string::npos) {
      ++http_lines;
      EXPECT_NE(line.find("streamGenerateContent?key="), std::string::npos) << line;
      EXPECT_NE(line.find("runtimeMode=chat model=gem-1"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(http_lines, 1u);
}

}  // namespace
}  // namespace zarvo
