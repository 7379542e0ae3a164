// A model's stream carrying values nested a million levels deep, through the
// real program: the tool call's arguments, and an event's whole data. The
// turn ends or goes on without them; the program does not crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

constexpr size_t kDeep = 1000000;
const char* kSession = "s-deep";

std::string deep_array_text() { return std::string(kDeep, '[') + std::string(kDeep, ']'); }

TEST(DeepStreamE2e, ValuesNestedAMillionDeepEndNoProgram) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    size_t requests;  // of the turn, the title request aside; 0: not counted
  };
  const Case cases[] = {
      // The arguments are refused as JSON: the call runs without them and
      // the turn goes on to the model's answer.
      {"tool-call arguments",
       {testing::openai_tool_call_reply("call_deep", "Read", "{\"path\":" + deep_array_text() + "}"),
        testing::openai_text_reply("读不到")},
       2},
      {"event data", {FakeReply::sse({"data: " + deep_array_text() + "\n\n", testing::openai_done_event()})}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempEnv env;
    FakeProvider provider;
    provider.script(c.replies);
    testing::write_chat_model_store(env, {provider.base_url(), "sk-deep", "gpt-4o", kSession});
    testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "你好");
    EXPECT_EQ(run.exit_code, 0) << run.out.substr(0, 2000);
    size_t turn_requests = 0;
    for (const auto& request : provider.requests())
      if (request.json().contains("tool_choice")) ++turn_requests;
    if (c.requests) {
      EXPECT_EQ(turn_requests, c.requests);
    }
  }
}

}  // namespace
}  // namespace zarvo
