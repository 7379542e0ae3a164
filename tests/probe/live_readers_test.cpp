// The readers the live scenarios judge the app by: the tool calls the app
// answered, read back from the scripted model's recorded requests, the skills
// a request's system prompt activated, and prefixes of Chinese text.
#include <gtest/gtest.h>

#include "bin/zarvo_runtime_probe/live_run.h"

namespace probe {
namespace {

Json tool_call_message(const std::string& name, const std::string& arguments) {
  return {{"role", "assistant"},
          {"content", nullptr},
          {"tool_calls", Json::array({{{"id", "call_probe_1"},
                                       {"type", "function"},
                                       {"function", {{"name", name}, {"arguments", arguments}}}}})}};
}

Json tool_result(const std::string& content) {
  return {{"role", "tool"}, {"tool_call_id", "call_probe_1"}, {"content", content}};
}

std::string request(const std::vector<Json>& messages) { return Json{{"messages", messages}}.dump(); }

TEST(LiveReaders, ToolCallsAreTakenOncePerTurnWithTheirResultsEvenUnderOneRepeatedId) {
  Json system = {{"role", "system"}, {"content", "rules"}};
  Json wander = {{"role", "user"}, {"content", "漫步任务"}};
  Json write = {{"role", "user"}, {"content", "开始创作"}};
  std::vector<std::string> requests = {
      request({system, wander}),
      request({system, wander, tool_call_message("Search", R"({"query":"播客"})"), tool_result("hits")}),
      request({system, wander, tool_call_message("Search", R"({"query":"播客"})"), tool_result("hits"),
               tool_call_message("Read", R"({"path":"a.md"})"), tool_result("note text")}),
      // A second turn; its call is not answered yet.
      request({system, write, tool_call_message("Write", "{}")}),
  };
  std::vector<SeenToolCall> calls = answered_tool_calls(requests);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "Search");
  EXPECT_EQ(calls[0].result, "hits");
  EXPECT_EQ(calls[1].name, "Read");
  EXPECT_EQ(calls[1].arguments, R"({"path":"a.md"})");
  EXPECT_EQ(calls[1].result, "note text");
  EXPECT_EQ(calls[2].name, "Write");
  EXPECT_EQ(calls[2].result, "");
  EXPECT_TRUE(answered_tool_calls({"not json", request({})}).empty());
}

TEST(LiveReaders, AToolResultSucceedsUnlessItIsEmptyOrSaysItFailed) {
  struct Case {
    const char* result;
    bool succeeded;
  };
  for (const Case& c :
       {Case{"", false}, Case{"plain text", true}, Case{R"({"action":"knowledge.read","data":{}})", true},
        Case{R"({"ok":false,"action":"manuscripts.writeCurrent"})", false},
        Case{R"({"error":{"message":"no"}})", false}, Case{R"({"ok":true})", true}})
    EXPECT_EQ(tool_succeeded(c.result), c.succeeded) << c.result;
}

TEST(LiveReaders, ActivatedSkillsAreTheBodyHeadingsOfTheSystemPrompt) {
  std::string prompt =
      "You have access to skills.\n### writing-style [inline]\nbody\n### Notes\nnot a skill\n"
      "text ### inline-mention [inline]\n### xhs-title [inline]\n### writing-style [inline]\n";
  std::string with_skills = request(
      {{{"role", "system"}, {"content", prompt}}, {{"role", "user"}, {"content", "### user-heading [inline]"}}});
  EXPECT_EQ(activated_skills(with_skills), (std::vector<std::string>{"writing-style", "xhs-title"}));
  EXPECT_TRUE(activated_skills(request({{{"role", "system"}, {"content", "no skills"}}})).empty());
  EXPECT_TRUE(activated_skills("{").empty());
}

TEST(LiveReaders, Utf8PrefixNeverCutsASequenceSoItStaysValidJson) {
  const std::string text = "把播客印成书abc";  // six three-byte characters, then ASCII
  for (size_t bytes = 0; bytes <= text.size() + 1; ++bytes) {
    std::string prefix = utf8_prefix(text, bytes);
    EXPECT_LE(prefix.size(), bytes);
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
    EXPECT_NO_THROW((void)Json(prefix).dump()) << bytes;
    if (bytes < 18) {
      EXPECT_EQ(prefix.size() % 3, 0u) << bytes;
    }
  }
  EXPECT_EQ(utf8_prefix(text, 100), text);
}

}  // namespace
}  // namespace probe
