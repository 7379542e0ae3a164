// JSON requests against the scripted provider: retries by kind and status,
// the answer's forms, the one credential refresh, the HTTP/1.1 memory.
#include <gtest/gtest.h>

#include "llm_transport/json_request.h"
#include "llm_transport/transport_client.h"
#include "transport_fixture.h"

namespace zarvo::testing {
namespace {

using Outcome = std::variant<Json, OpenAiTransportError>;

struct JsonCase : TransportFixture {
  OpenAiJsonRequest request(const std::string& model) { return json_request(model); }
};

TEST(JsonRequest, ReturnsTheAnswerWithJsonHeaders) {
  JsonCase c;
  c.provider.script({FakeReply::json(openai_json_answer("hi"))});
  Outcome outcome = openai_json_request(c.request("json-basic"));
  ASSERT_TRUE(std::holds_alternative<Json>(outcome));
  EXPECT_EQ(std::get<Json>(outcome)["choices"][0]["message"]["content"], "hi");
  auto sent = c.provider.requests().at(0);
  EXPECT_EQ(sent.header("Accept"), "application/json");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("Accept-Encoding"), "") << "ordinary endpoints get no identity encoding";
}

TEST(JsonRequest, ThreeServiceUnavailableAnswersFailWithTheStatusText) {
  JsonCase c;
  c.provider.script({FakeReply::error(503, "{\"error\":{\"message\":\"busy\",\"code\":\"overloaded\"}}")});
  Outcome outcome = openai_json_request(c.request("json-503"));
  ASSERT_TRUE(std::holds_alternative<OpenAiTransportError>(outcome));
  const auto& error = std::get<OpenAiTransportError>(outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::status);
  EXPECT_EQ(error.status, 503);
  EXPECT_EQ(transport_error_text(error).rfind("AI request failed: HTTP 503 [code=overloaded] busy", 0), 0u)
      << transport_error_text(error);
  EXPECT_EQ(c.provider.request_count(), 3u);
  ASSERT_EQ(c.pauses->size(), 2u);
  EXPECT_GE((*c.pauses)[0].count(), 350);
  EXPECT_LT((*c.pauses)[0].count(), 470);
  EXPECT_GE((*c.pauses)[1].count(), 700);
  EXPECT_LT((*c.pauses)[1].count(), 820);
}

TEST(JsonRequest, NonJsonAnswerIsAParseFailureWithoutRetry) {
  JsonCase c;
  c.provider.script({FakeReply::text("<html>gateway</html>")});
  Outcome outcome = openai_json_request(c.request("json-html"));
  ASSERT_TRUE(std::holds_alternative<OpenAiTransportError>(outcome));
  const auto& error = std::get<OpenAiTransportError>(outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::parse);
  EXPECT_EQ(error.message.rfind("Invalid JSON response: ", 0), 0u) << error.message;
  EXPECT_EQ(c.provider.request_count(), 1u);
}

TEST(JsonRequest, BlankAnswerIsAnEmptyObject) {
  JsonCase c;
  c.provider.script({FakeReply::text("   ", 200, "application/json")});
  Outcome outcome = openai_json_request(c.request("json-blank"));
  ASSERT_TRUE(std::holds_alternative<Json>(outcome));
  EXPECT_EQ(std::get<Json>(outcome), Json::object());
}

TEST(JsonRequest, ServerErrorThenAnswerIsRetriedToSuccess) {
  JsonCase c;
  c.provider.script({FakeReply::error(500), FakeReply::error(429), FakeReply::json(openai_json_answer("third"))});
  Outcome outcome = openai_json_request(c.request("json-recover"));
  ASSERT_TRUE(std::holds_alternative<Json>(outcome));
  EXPECT_EQ(c.provider.request_count(), 3u);
}

TEST(JsonRequest, BadRequestIsNotRetried) {
  JsonCase c;
  c.provider.script({FakeReply::error(400)});
  Outcome outcome = openai_json_request(c.request("json-400"));
  ASSERT_TRUE(std::holds_alternative<OpenAiTransportError>(outcome));
  EXPECT_EQ(std::get<OpenAiTransportError>(outcome).status, 400);
  EXPECT_EQ(c.provider.request_count(), 1u);
}

TEST(JsonRequest, UnauthorizedIsRefreshedOnceAndNotTwice) {
  JsonCase c;
  c.provider.script({FakeReply::error(401)});
  auto r = c.request("json-401");
  int refreshes = 0;
  r.hooks.on_401 = [&](const std::string&, const std::optional<std::string>&,
                       std::string_view label) -> Result<std::optional<std::string>> {
    ++refreshes;
    EXPECT_EQ(label, "json-http-401");
    return std::optional<std::string>("sk-fresh");
  };
  Outcome outcome = openai_json_request(r);
  ASSERT_TRUE(std::holds_alternative<OpenAiTransportError>(outcome));
  EXPECT_EQ(std::get<OpenAiTransportError>(outcome).status, 401);
  EXPECT_EQ(refreshes, 1) << "the retry with the fresh key asks for no second refresh";
  auto requests = c.provider.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-fresh");

  c.provider.script({FakeReply::error(401)});
  r.allow_credential_refresh = false;
  refreshes = 0;
  (void)openai_json_request(r);
  EXPECT_EQ(refreshes, 0);
}

TEST(JsonRequest, RefusedConnectionIsAConnectFailureAfterThreeAttempts) {
  JsonCase c;
  auto r = c.request("json-refused");
  {
    FakeProvider gone;
    r.settings.base_url = gone.base_url();
  }
  Outcome outcome = openai_json_request(r);
  ASSERT_TRUE(std::holds_alternative<OpenAiTransportError>(outcome));
  const auto& error = std::get<OpenAiTransportError>(outcome);
  EXPECT_EQ(error.kind, TransportFaultKind::connect) << error.message;
  EXPECT_FALSE(error.status.has_value());
  EXPECT_EQ(c.pauses->size(), 2u);
}

TEST(JsonRequest, AnswerCutShortMovesToHttp11AndIsRemembered) {
  JsonCase c;
  FakeReply empty = FakeReply::text("");
  empty.chunks.clear();
  empty.cut = true;
  c.provider.script({empty, empty, empty, FakeReply::json(openai_json_answer("on http1.1"))});
  auto r = c.request("json-upgrade");
  Outcome outcome = openai_json_request(r);
  ASSERT_TRUE(std::holds_alternative<Json>(outcome)) << transport_error_text(std::get<OpenAiTransportError>(outcome));
  EXPECT_EQ(c.provider.request_count(), 4u);
  EXPECT_TRUE(transport_http1_preferred(r.settings));
  ResolvedModelSettings same = r.settings;
  same.base_url = "  " + same.base_url + "//";
  same.model = " JSON-UPGRADE ";
  EXPECT_TRUE(transport_http1_preferred(same));
}

}  // namespace
}  // namespace zarvo::testing
