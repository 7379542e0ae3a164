// One-shot model requests against a real HTTP server on 127.0.0.1: the three
// protocol forms, the answers taken from their replies, the failure texts,
// the 401 hand-off, and the official key kept to the official service.
#include <gtest/gtest.h>

#include "http_utils/http_401_handler.h"
#include "json/json_write.h"
#include "llm_transport/one_shot.h"
#include "official_support/model_reply.h"
#include "official_support/official_api.h"
#include "official_support/one_shot_calls.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

// Removes the process-wide 401 handler a test installed.
struct Installed401Handler {
  explicit Installed401Handler(Http401Handler handler) { install_http_401_handler(std::move(handler)); }
  ~Installed401Handler() { install_http_401_handler({}); }
};

TEST(OneShotCalls, RequestFormsOfTheThreeProtocols) {
  FakeProvider provider;
  provider.script({FakeReply::json(
      Json{{"choices", Json::array({{{"message", {{"content", "ok"}}}}})},
           {"content", Json::array({{{"text", "ok"}}})},
           {"candidates", Json::array({{{"content", {{"parts", Json::array({{{"text", "ok"}}})}}}}})}})});
  const std::string messy_base = "  " + provider.base_url() + "//  ";
  struct Case {
    const char* name;
    ModelEndpoint endpoint;
    bool json_call;
    bool json_mode;
    std::string path;
    std::string query;
    Json body;
    std::map<std::string, std::string> headers;  // "" : must be absent
  };
  const Json user = {{"role", "user"}, {"content", "u"}};
  const Json gemini_user = {{"role", "user"}, {"parts", Json::array({{{"text", "u"}}})}};
  const Case cases[] = {
      {"openai text",
       {"openai", messy_base, std::string("sk-1"), "m"},
       false,
       false,
       "/v1/chat/completions",
       "",
       {{"model", "m"}, {"messages", Json::array({user})}, {"stream", false}},
       {{"authorization", "Bearer sk-1"}}},
      {"openai json",
       {"openai", provider.base_url(), std::string("  "), "m"},
       true,
       true,
       "/v1/chat/completions",
       "",
       {{"model", "m"},
        {"messages", Json::array({{{"role", "system"}, {"content", ""}}, user})},
        {"stream", false},
        {"response_format", {{"type", "json_object"}}}},
       {{"authorization", ""}}},
      {"capitalised word is openai",
       {"Gemini", provider.base_url(), std::nullopt, "m"},
       false,
       false,
       "/v1/chat/completions",
       "",
       {{"model", "m"}, {"messages", Json::array({user})}, {"stream", false}},
       {}},
      {"anthropic json mode changes nothing",
       {"anthropic", provider.base_url(), std::nullopt, "c"},
       true,
       true,
       "/v1/messages",
       "",
       {{"model", "c"}, {"system", ""}, {"max_tokens", 1024}, {"messages", Json::array({user})}},
       {{"x-api-key", ""}, {"anthropic-version", "2023-06-01"}, {"authorization", ""}}},
      {"anthropic key",
       {"anthropic", provider.base_url(), std::string("ak"), "c"},
       false,
       false,
       "/v1/messages",
       "",
       {{"model", "c"}, {"max_tokens", 1024}, {"messages", Json::array({user})}},
       {{"x-api-key", "ak"}, {"authorization", ""}}},
      {"gemini text, blank key",
       {"gemini", messy_base, std::string(" "), "g"},
       false,
       false,
       "/v1/models/g:generateContent",
       "",
       {{"contents", Json::array({gemini_user})}},
       {{"authorization", ""}}},
      {"gemini json with key",
       {"gemini", provider.base_url(), std::string(" gk "), "g"},
       true,
       true,
       "/v1/models/g:generateContent",
       "key=gk",
       {{"system_instruction", {{"parts", Json::array({{{"text", ""}}})}}},
        {"contents", Json::array({gemini_user})},
        {"generationConfig", {{"responseMimeType", "application/json"}}}},
       {{"authorization", ""}}},
      {"gemini json mode off",
       {"gemini", provider.base_url(), std::nullopt, "g"},
       true,
       false,
       "/v1/models/g:generateContent",
       "",
       {{"system_instruction", {{"parts", Json::array({{{"text", ""}}})}}}, {"contents", Json::array({gemini_user})}},
       {}},
  };
  for (const Case& c : cases) {
    auto answer = c.json_call ? complete_json_at_endpoint(c.endpoint, "", "u", c.json_mode)
                              : complete_text_at_endpoint(c.endpoint, "u");
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, "ok") << c.name;
    const testing::RecordedRequest sent = provider.requests().back();
    EXPECT_EQ(sent.method, "POST") << c.name;
    EXPECT_EQ(sent.path, c.path) << c.name;
    EXPECT_EQ(sent.query, c.query) << c.name;
    EXPECT_EQ(sent.json(), c.body) << c.name;
    for (const auto& [name, value] : c.headers) EXPECT_EQ(sent.header(name), value) << c.name << " " << name;
  }
}

TEST(OneShotCalls, AnswersAreTheFirstTextOrTheFormsEmptyAnswerText) {
  FakeProvider provider;
  auto openai = [](const Json& content) {
    return Json{{"choices", Json::array({{{"message", {{"content", content}}}}})}};
  };
  struct Case {
    const char* protocol;
    Json reply;
    std::optional<std::string> answer;
    const char* error;
  };
  const Case cases[] = {
      {"openai", openai("line\n"), "line\n", ""},
      {"openai", openai(" \n\t "), std::nullopt, "模型返回了空响应"},
      {"openai", openai(Json::array({{{"type", "text"}, {"text", "x"}}})), std::nullopt, "模型返回了空响应"},
      {"openai", nullptr, std::nullopt, "模型返回了空响应"},
      {"anthropic", Json{{"content", Json::array({{{"text", "a"}}, {{"text", "b"}}})}}, "a", ""},
      {"anthropic", Json{{"content", Json::array()}}, std::nullopt, "Anthropic returned an empty response"},
      {"gemini",
       Json{{"candidates",
             Json::array({{{"content", {{"parts", Json::array({{{"text", "g1"}}, {{"text", "g2"}}})}}}}})}},
       "g1", ""},
      {"gemini", Json{{"candidates", Json::array({{{"content", {{"parts", Json::array({{{"text", 5}}})}}}}})}},
       std::nullopt, "Gemini returned an empty response"},
  };
  for (const Case& c : cases) {
    provider.script({FakeReply::json(c.reply)});
    auto answer = complete_text_at_endpoint({c.protocol, provider.base_url(), std::nullopt, "m"}, "p");
    if (c.answer) {
      ASSERT_TRUE(answer.ok()) << c.reply.dump() << ": " << answer.error();
      EXPECT_EQ(*answer, *c.answer);
    } else {
      EXPECT_EQ(answer.error(), c.error) << c.reply.dump();
    }
  }
}

TEST(OneShotCalls, AFailingStatusNamesStatusCodeMessageAndRawBody) {
  FakeProvider provider;
  const Json coded = {{"error", {{"message", "slow down"}, {"code", "rate_limited"}}}};
  const Json uncoded = {{"message", "broken"}};
  provider.script({FakeReply::json(coded, 429), FakeReply::json(uncoded, 500)});
  const ModelEndpoint endpoint{"openai", provider.base_url(), std::nullopt, "m"};
  EXPECT_EQ(complete_text_at_endpoint(endpoint, "p").error(),
            "AI request failed: HTTP 429 [code=rate_limited] slow down\nRaw response: " + json_compact_text(coded));
  EXPECT_EQ(complete_json_at_endpoint(endpoint, "s", "p", true).error(),
            "AI request failed: HTTP 500 broken\nRaw response: " + json_compact_text(uncoded));
}

TEST(OneShotCalls, TraceLineUrlsHideTheKeyParameter) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://g.example/v1/models/g:generateContent?key=secret",
       "https://g.example/v1/models/g:generateContent?key=<REDACTED>"},
      {"https://g.example/x?alt=sse&key=s2#top", "https://g.example/x?alt=sse&key=<REDACTED>#top"},
      {"https://g.example/x?monkey=1&key", "https://g.example/x?monkey=1&key"},
      {"https://g.example/x", "https://g.example/x"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(redact_key_query(url), shown);
}

TEST(OneShotCalls, A401IsHandedOverAndTheRequestRepeatedOnceWithTheFreshKey) {
  FakeProvider provider;
  provider.script({FakeReply::json(Json{{"error", "expired"}}, 401),
                   FakeReply::json(Json{{"choices", Json::array({{{"message", {{"content", "again"}}}}})}})});
  std::vector<std::pair<std::string, std::optional<std::string>>> asked;
  Installed401Handler handler([&](const std::string& url, const std::optional<std::string>& key, std::string_view) {
    asked.emplace_back(url, key);
    return Result<std::optional<std::string>>(std::optional<std::string>("sk-fresh"));
  });
  auto answer = complete_text_at_endpoint({"openai", provider.base_url(), std::string("sk-old"), "m"}, "p");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "again");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, provider.base_url() + "/chat/completions");
  EXPECT_EQ(asked[0].second, "sk-old");
  ASSERT_EQ(provider.request_count(), 2u);
  EXPECT_EQ(provider.requests()[1].header("Authorization"), "Bearer sk-fresh");
}

TEST(OneShotCalls, A401StandsWhenTheHandOffIsPausedOrRefused) {
  FakeProvider provider;
  provider.script({FakeReply::json(Json{{"message", "expired"}}, 401)});
  int asked = 0;
  {
    Installed401Handler handler([&](const std::string&, const std::optional<std::string>&, std::string_view) {
      ++asked;
      return Result<std::optional<std::string>>(std::optional<std::string>("sk-fresh"));
    });
    ScopedNoOfficial401Handoff paused;
    auto answer = complete_text_at_endpoint({"openai", provider.base_url(), std::string("sk-old"), "m"}, "p");
    EXPECT_EQ(answer.error().rfind("AI request failed: HTTP 401 expired", 0), 0u) << answer.error();
  }
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(provider.request_count(), 1u);

  Installed401Handler refusing([](const std::string&, const std::optional<std::string>&, std::string_view) {
    return Result<std::optional<std::string>>(Error{"登录失效，请重新登录"});
  });
  auto answer = complete_text_at_endpoint({"openai", provider.base_url(), std::string("sk-old"), "m"}, "p");
  EXPECT_EQ(answer.error(), "登录失效，请重新登录");
  EXPECT_EQ(provider.request_count(), 2u);
}

// Settings whose chat route uses the official source at `source_base`, with
// the signed-in key "sk-official" and the official service at `official_base`.
Json official_route_settings(const std::string& source_base, const std::string& official_base) {
  Json source = {{"id", "zarvo_official_auto"}, {"baseURL", source_base}, {"protocol", "openai"}, {"model", "m"}};
  Json routes = {{"chat", {{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "m"}}}};
  return Json{{"ai_sources_json", Json::array({source}).dump()},
              {"ai_model_routes_json", routes.dump()},
              {"model_name", "m"},
              {"zarvo_official_base_url", official_base},
              {"zarvo_auth_session_json", Json{{"accessToken", "at"}, {"apiKey", "sk-official"}}.dump()}};
}

TEST(OneShotCalls, TheOfficialKeyGoesOnlyToTheOfficialService) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({FakeReply::json(Json{{"choices", Json::array({{{"message", {{"content", "ok"}}}}})}})});
  struct Case {
    const char* name;
    std::string source_base;
    std::string official_base;
    std::string authorization;
  };
  const Case cases[] = {
      {"source at the official service", provider.origin() + "/zarvo/v1", provider.origin(), "Bearer sk-official"},
      {"source calling itself official elsewhere", provider.base_url(), "https://official.example", ""},
  };
  for (const Case& c : cases) {
    auto answer = complete_text_for_mode(official_route_settings(c.source_base, c.official_base), std::nullopt, "p");
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    EXPECT_EQ(provider.requests().back().header("Authorization"), c.authorization) << c.name;
  }
}

}  // namespace
}  // namespace zarvo
