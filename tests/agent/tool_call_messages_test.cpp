// The assistant message of a round's tool calls and the tool result message.
#include <gtest/gtest.h>

#include "agent/tool_call_messages.h"

namespace zarvo {
namespace {

TEST(ToolCallMessages, ArgumentsAreWrittenCompactWithSortedKeys) {
  struct Case {
    Json arguments;
    const char* text;
  };
  const Case cases[] = {
      {Json::parse(R"({"b": 1, "a": [true, null]})"), R"({"a":[true,null],"b":1})"},
      {Json::array({1, "x"}), R"([1,"x"])"},
      {Json("just text"), R"("just text")"},
      {Json::object(), "{}"},
  };
  for (const Case& c : cases) {
    Json entries = tool_call_message_entries({{"id-1", "Read", c.arguments}});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0],
              (Json{{"function", {{"arguments", c.text}, {"name", "Read"}}}, {"id", "id-1"}, {"type", "function"}}));
  }
}

TEST(ToolCallMessages, AssistantMessageKeepsTheCallOrderAndAnEmptyText) {
  Json message =
      append_assistant_tool_calls_message("", {{"1", "Read", Json::object()}, {"2", "Bash", Json::object()}});
  EXPECT_EQ(message["role"], "assistant");
  EXPECT_EQ(message["content"], "");
  ASSERT_EQ(message["tool_calls"].size(), 2u);
  EXPECT_EQ(message["tool_calls"][0]["id"], "1");
  EXPECT_EQ(message["tool_calls"][1]["function"]["name"], "Bash");
}

TEST(ToolCallMessages, ToolResultMessageCarriesSuccessAndText) {
  EXPECT_EQ(append_tool_result_message("c1", "resource", "boom", false), (Json{{"content", "boom"},
                                                                               {"role", "tool"},
                                                                               {"success", false},
                                                                               {"tool_call_id", "c1"},
                                                                               {"tool_name", "resource"}}));
  EXPECT_EQ(append_tool_result_message("c2", "Bash", "ok", true)["success"], true);
}

}  // namespace
}  // namespace zarvo
