// The Anthropic- and Gemini-protocol turns from outside: `zarvo --headless`
// takes "chat:send-message" for a session whose model is a scripted server
// of that protocol; the turn runs through real curl, its Read round sends
// the file's text back in the protocol's own form, and the transcript index
// names the protocol.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "session/session_transcript_writing.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

const char* kSession = "s-curl";

fs::path write_store(const testing::TempEnv& env, const std::string& endpoint, const std::string& model) {
  return testing::write_chat_model_store(env, {endpoint, "key-e2e", model, kSession});
}

void send_message(const std::string& text) {
  testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, text);
  ASSERT_EQ(run.exit_code, 0) << run.out;
}

std::string transcript_protocol(const testing::TempEnv& env) {
  auto meta = get_session_transcript_meta(env.app_data() / "zarvo-state.json", kSession);
  return meta.ok() && *meta ? (*meta)->protocol : std::string("none");
}

TEST(CurlTurnE2e, AnthropicReadRoundThroughTheHeadlessProgram) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({FakeReply::sse({testing::anthropic_event("content_block_start",
                                                            {{"type", "content_block_start"},
                                                             {"index", 0},
                                                             {"content_block",
                                                              {{"type", "tool_use"},
                                                               {"id", "tu_1"},
                                                               {"name", "Read"},
                                                               {"input", {{"path", "workspace://notes.md"}}}}}}),
                                   testing::anthropic_event("message_stop", {{"type", "message_stop"}})}),
                   FakeReply::sse({testing::anthropic_event("content_block_delta",
                                                            {{"type", "content_block_delta"},
                                                             {"index", 0},
                                                             {"delta", {{"type", "text_delta"}, {"text", "读完了"}}}}),
                                   testing::anthropic_event("message_stop", {{"type", "message_stop"}})})});
  fs::path workspace = write_store(env, provider.origin() + "/anthropic/v1", "claude-e2e");
  testing::write_file(workspace / "notes.md", "季度目标：三条");

  send_message("读一下笔记");
  auto requests = provider.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/anthropic/v1/messages");
  const testing::RecordedRequest& second = requests[1];
  EXPECT_EQ(second.header("x-api-key"), "key-e2e");
  const Json body = second.json();
  const Json& result = body["messages"].back()["content"][0];
  EXPECT_EQ(result["type"], "tool_result");
  EXPECT_EQ(result["tool_use_id"], "tu_1");
  EXPECT_NE(result["content"].dump().find("季度目标：三条"), std::string::npos) << result.dump();
  EXPECT_EQ(transcript_protocol(env), "anthropic");
}

TEST(CurlTurnE2e, GeminiReadRoundThroughTheHeadlessProgram) {
  testing::TempEnv env;
  FakeProvider provider;
  auto chunk = [](const Json& part, const std::string& reason) {
    Json candidate = {{"content", {{"role", "model"}, {"parts", Json::array({part})}}}};
    if (!reason.empty()) candidate["finishReason"] = reason;
    return "data: " + Json{{"candidates", Json::array({candidate})}}.dump() + "\n\n";
  };
  provider.script(
      {FakeReply::sse({chunk({{"functionCall", {{"name", "Read"}, {"args", {{"path", "workspace://notes.md"}}}}}}, "")}),
       FakeReply::sse({chunk({{"text", "读完了"}}, "STOP")})});
  fs::path workspace = write_store(env, provider.origin() + "/gemini/v1beta", "gem-e2e");
  testing::write_file(workspace / "notes.md", "季度目标：三条");

  send_message("读一下笔记");
  auto requests = provider.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/gemini/v1beta/models/gem-e2e:streamGenerateContent");
  EXPECT_EQ(requests[0].query, "alt=sse&key=key-e2e");
  const Json body = requests[1].json();
  const Json& answer = body["contents"].back()["parts"][0]["functionResponse"];
  EXPECT_EQ(answer["name"], "Read");
  EXPECT_NE(answer["response"]["result"].dump().find("季度目标：三条"), std::string::npos) << answer.dump();
  EXPECT_EQ(transcript_protocol(env), "gemini");
}

}  // namespace
}  // namespace zarvo
