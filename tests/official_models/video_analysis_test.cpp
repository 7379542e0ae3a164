// The video analysis request against a real HTTP server on 127.0.0.1: its two
// forms, the data URL, and the answer read from the reply.
#include <gtest/gtest.h>

#include "json/json_write.h"
#include "official_support/video_analysis.h"
#include "support/fake_provider.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

const VideoInput kVideo{"video/mp4", "AAAA"};

Json openai_answer(const Json& content) {
  return Json{{"choices", Json::array({{{"message", {{"content", content}}}}})}};
}

TEST(VideoAnalysis, RequestFormsAndDataUrls) {
  FakeProvider provider;
  provider.script({FakeReply::json(
      Json{{"choices", Json::array({{{"message", {{"content", "{}"}}}}})},
           {"candidates", Json::array({{{"content", {{"parts", Json::array({{{"text", "{}"}}})}}}}})}})});
  auto openai_body = [](const std::string& model, const std::string& url) {
    return Json{{"model", model},
                {"messages",
                 Json::array({{{"role", "system"}, {"content", "sys"}},
                              {{"role", "user"},
                               {"content", Json::array({{{"type", "video_url"}, {"video_url", {{"url", url}}}},
                                                        {{"type", "text"}, {"text", "look"}}})}}})},
                {"modalities", Json::array({"text"})},
                {"stream", false}};
  };
  struct Case {
    const char* name;
    ModelEndpoint endpoint;
    std::string path;
    std::string query;
    std::string authorization;
    Json body;
  };
  const Case cases[] = {
      {"anthropic gets the openai form",
       {"anthropic", provider.base_url() + "/", std::string("k1"), "vision-1"},
       "/v1/chat/completions",
       "",
       "Bearer k1",
       openai_body("vision-1", "data:video/mp4;base64,AAAA")},
      {"qwen drops the media type",
       {"openai", provider.base_url(), std::nullopt, "Qwen-VL-Max"},
       "/v1/chat/completions",
       "",
       "",
       openai_body("Qwen-VL-Max", "data:;base64,AAAA")},
      {"gemini",
       {"gemini", provider.base_url(), std::string("gk"), "gem"},
       "/v1/models/gem:generateContent",
       "key=gk",
       "",
       Json{{"system_instruction", {{"parts", Json::array({{{"text", "sys"}}})}}},
            {"contents",
             Json::array({{{"role", "user"},
                           {"parts", Json::array({{{"text", "look"}},
                                                  {{"inlineData", {{"mimeType", "video/mp4"}, {"data", "AAAA"}}}}})}}})},
            {"generationConfig", {{"responseMimeType", "application/json"}}}}},
  };
  for (const Case& c : cases) {
    auto answer = analyze_video_at_endpoint(c.endpoint, "sys", "look", kVideo);
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, "{}") << c.name;
    const testing::RecordedRequest sent = provider.requests().back();
    EXPECT_EQ(sent.path, c.path) << c.name;
    EXPECT_EQ(sent.query, c.query) << c.name;
    EXPECT_EQ(sent.header("Authorization"), c.authorization) << c.name;
    EXPECT_EQ(sent.json(), c.body) << c.name;
  }
}

TEST(VideoAnalysis, AnswersJoinTextPartsAndRefuseBlankOnes) {
  FakeProvider provider;
  const char* kEmpty = "Video Analysis Agent returned an empty response";
  struct Case {
    const char* protocol;
    Json reply;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"openai", openai_answer(Json::array({{{"type", "text"}, {"text", "{\"a\":"}}, {{"content", "1}"}}})),
       "{\"a\":1}"},
      {"openai", openai_answer(Json::array({{{"text", 4}, {"content", "skipped"}}, {{"type", "image"}}})),
       std::nullopt},
      {"openai", openai_answer(" \n"), std::nullopt},
      {"openai", openai_answer(7), std::nullopt},
      {"gemini",
       Json{{"candidates",
             Json::array({{{"content", {{"parts", Json::array({{{"text", "p1"}}, {{"text", "p2"}}})}}}}})}},
       "p1"},
      {"gemini", Json{{"candidates", Json::array()}}, std::nullopt},
  };
  for (const Case& c : cases) {
    provider.script({FakeReply::json(c.reply)});
    auto answer = analyze_video_at_endpoint({c.protocol, provider.base_url(), std::nullopt, "m"}, "s", "u", kVideo);
    if (c.answer) {
      ASSERT_TRUE(answer.ok()) << c.reply.dump() << ": " << answer.error();
      EXPECT_EQ(*answer, *c.answer);
    } else {
      EXPECT_EQ(answer.error(), kEmpty) << c.reply.dump();
    }
  }
}

TEST(VideoAnalysis, AFailingStatusIsTheAiRequestFailure) {
  FakeProvider provider;
  provider.script({FakeReply::json(Json{{"error", {{"message", "too large"}}}}, 413)});
  auto answer = analyze_video_at_endpoint({"openai", provider.base_url(), std::nullopt, "m"}, "s", "u", kVideo);
  EXPECT_EQ(answer.error().rfind("AI request failed: HTTP 413 too large", 0), 0u) << answer.error();
  EXPECT_EQ(provider.request_count(), 1u);
}

}  // namespace
}  // namespace zarvo
