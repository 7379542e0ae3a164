// The shell tool and the workspace search seen from outside: a chat message
// sent to `zarvo --headless` against the scripted model provider, whose model
// calls "shell" with a command left inside an open quote and with a comment
// only, and "Search" on the workspace. The shell calls come back to the model
// as the tool's own refusals, nothing is run, and the search finds the file
// of the space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

TEST(ShellToolE2e, ChatTurnGetsShellRefusalsAndWorkspaceHits) {
  testing::TempEnv env;
  FakeProvider provider;
  const std::string marker = (env.root() / "ran").string();
  provider.script(
      {FakeReply::sse(
           {testing::openai_tool_call_event(0, "call_quote", "shell",
                                            Json{{"command", "touch " + marker + " 'open"}}.dump()),
            testing::openai_tool_call_event(1, "call_comment", "shell", Json{{"command", "# touch " + marker}}.dump()),
            testing::openai_tool_call_event(2, "call_search", "Search",
                                            Json{{"path", "workspace://"}, {"query", "NEEDLE"}}.dump()),
            testing::openai_delta_event(Json::object(), "tool_calls"), testing::openai_done_event()}),
       FakeReply::sse({testing::openai_delta_event({{"content", "done"}}),
                       testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()}),
       FakeReply::json(testing::openai_json_answer("{\"title\":\"shell\"}"))});
  testing::write_official_chat_store(env, provider);
  testing::write_file(env.home() / ".zarvo" / "spaces" / "default" / "notes" / "plan.md", "first\nthe needle line\n");

  testing::HeadlessRun run = testing::run_headless(ZARVO_PROGRAM, testing::chat_send_line(1, "s-shell", "run it"));
  ASSERT_EQ(run.exit_code, 0) << run.out;

  const std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_GE(requests.size(), 2u) << run.out;
  std::vector<std::pair<std::string, std::string>> answers;  // (tool call id, content)
  const Json second = requests[1].json();
  for (const Json& message : second["messages"])
    if (message["role"] == "tool")
      answers.emplace_back(message.value("tool_call_id", ""), message["content"].get<std::string>());
  ASSERT_EQ(answers.size(), 3u) << requests[1].body;
  EXPECT_EQ(answers[0].first, "call_quote");
  EXPECT_NE(answers[0].second.find("missing closing quote"), std::string::npos) << answers[0].second;
  EXPECT_EQ(answers[1].first, "call_comment");
  EXPECT_NE(answers[1].second.find("command is empty"), std::string::npos) << answers[1].second;
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(answers[2].first, "call_search");
  const Json found = Json::parse(answers[2].second, nullptr, false);
  ASSERT_FALSE(found.is_discarded()) << answers[2].second;
  const Json* hits = nullptr;
  for (const Json* candidate : {&found, found.contains("data") ? &found["data"] : nullptr})
    if (candidate && candidate->contains("hits")) hits = &(*candidate)["hits"];
  ASSERT_NE(hits, nullptr) << answers[2].second;
  ASSERT_EQ(hits->size(), 1u) << answers[2].second;
  EXPECT_EQ((*hits)[0]["path"], "notes/plan.md");
  EXPECT_EQ((*hits)[0]["lineNumber"], 2);
}

}  // namespace
}  // namespace zarvo
