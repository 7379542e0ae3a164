// The OpenAI-protocol turn loop from outside: `zarvo --headless` takes
// "chat:send-message" against a scripted OpenAI-style model server. A Read
// round sends the file's text back in OpenAI form and the transcript index
// says "openai"; a repeated call gets the guard's third request without
// tools; 100 rounds of calls reach the budget; calls made after either are
// never run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "events/tool_call_guard.h"
#include "session/session_bundles.h"
#include "session/session_transcript_writing.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

const char* kSession = "s-loop";
const char* kBudgetNotice =
    "你已经用完本次会话允许的工具轮次预算。不要继续调用工具；基于已有上下文和工具结果直接完成最终答复，如果仍有缺口，请明确指出缺口。";

FakeReply read_call(const std::string& id, const std::string& path) {
  return testing::openai_tool_call_reply(id, "Read", Json{{"path", path}}.dump());
}

// A store whose chat model is the scripted server, with one titled session;
// the workspace root it resolves to.
fs::path write_store(const testing::TempEnv& env, const FakeProvider& provider) {
  return testing::write_chat_model_store(env, {provider.base_url(), "sk-loop", "gpt-4o", kSession});
}

// Sends one message and waits for the program to finish the turn and exit.
void send_message(const std::string& text) {
  testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, text);
  ASSERT_EQ(run.exit_code, 0) << run.out;
}

// The turn's own requests (a title request has no tool choice).
std::vector<Json> turn_requests(const FakeProvider& provider) {
  std::vector<Json> out;
  for (const auto& request : provider.requests())
    if (Json body = request.json(); body.contains("tool_choice")) out.push_back(std::move(body));
  return out;
}

size_t calls_in(const Json& messages) {
  size_t n = 0;
  for (const Json& message : messages) n += message.contains("tool_calls") ? message["tool_calls"].size() : 0;
  return n;
}
size_t assistant_calls(const Json& body) { return calls_in(body["messages"]); }

// The last request of a turn whose tools were withdrawn: no tools, the
// choice "none", the notice last, and only the calls run before it.
void expect_final_request(const Json& body, const std::string& notice, size_t calls_before) {
  EXPECT_FALSE(body.contains("tools"));
  EXPECT_EQ(body["tool_choice"], "none");
  EXPECT_EQ(body["messages"].back(), (Json{{"content", notice}, {"role", "user"}}));
  EXPECT_EQ(assistant_calls(body), calls_before);
}

// The calls the session's stored history holds once the turn is over.
size_t stored_calls(const testing::TempEnv& env) {
  auto bundle = load_session_bundle(env.app_data() / "zarvo-state.json", kSession);
  EXPECT_TRUE(bundle.ok());
  return bundle.ok() ? calls_in(Json(bundle.value())) : 0;
}

TEST(TurnLoopE2e, ReadRoundSendsTheFileBackInOpenAiForm) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({read_call("call_r", "workspace://notes.md"), testing::openai_text_reply("读完了")});
  const fs::path workspace = write_store(env, provider);
  testing::write_file(workspace / "notes.md", "季度目标：三条");

  send_message("读一下笔记");
  std::vector<Json> requests = turn_requests(provider);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].contains("tools"));
  const Json& tool_message = requests[1]["messages"].back();
  EXPECT_EQ(tool_message["role"], "tool");
  EXPECT_EQ(tool_message["tool_call_id"], "call_r");
  EXPECT_NE(tool_message["content"].get<std::string>().find("季度目标：三条"), std::string::npos)
      << tool_message.dump();
  EXPECT_EQ(tool_message.size(), 3u) << "only content, role and tool_call_id go out: " << tool_message.dump();

  auto meta = get_session_transcript_meta(env.app_data() / "zarvo-state.json", kSession);
  ASSERT_TRUE(meta.ok()) << meta.error();
  ASSERT_TRUE(meta.value().has_value());
  EXPECT_EQ(meta.value()->protocol, "openai");
}

TEST(TurnLoopE2e, RepeatedCallGetsTheNoticeAndItsLastCallIsNotRun) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({read_call("c1", "workspace://a.md"), read_call("c2", "workspace://a.md"),
                   read_call("c3", "workspace://a.md"), testing::openai_text_reply("unused")});
  const fs::path workspace = write_store(env, provider);
  testing::write_file(workspace / "a.md", "A");

  send_message("循环");
  std::vector<Json> requests = turn_requests(provider);
  ASSERT_EQ(requests.size(), 3u);
  expect_final_request(requests[2], kRepeatedToolCallNotice, 2);
  EXPECT_EQ(stored_calls(env), 2u);
}

TEST(TurnLoopE2e, HundredRoundsReachTheBudgetAndTheNextCallIsNotRun) {
  testing::TempEnv env;
  FakeProvider provider;
  std::vector<FakeReply> replies;
  for (int i = 0; i < 101; ++i)
    replies.push_back(read_call("c" + std::to_string(i), "workspace://f" + std::to_string(i)));
  replies.push_back(testing::openai_text_reply("unused"));
  provider.script(std::move(replies));
  write_store(env, provider);

  send_message("一直读");
  std::vector<Json> requests = turn_requests(provider);
  ASSERT_EQ(requests.size(), 101u);
  EXPECT_TRUE(requests[99].contains("tools"));
  expect_final_request(requests[100], kBudgetNotice, 100);
  EXPECT_EQ(stored_calls(env), 100u);
}

}  // namespace
}  // namespace zarvo
