// The subagent summary lines of a runtime query's reply.
#include <gtest/gtest.h>

#include "runtime/subagent_output.h"

namespace zarvo {
namespace {

TEST(SubagentOutputLine, RoleRequiredSummaryOptional) {
  struct Case {
    Json output;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {Json{{"roleId", " writer "}, {"summary", " drafted \n"}}, "- writer: drafted"},
      {Json{{"roleId", "critic"}}, "- critic: "},
      {Json{{"roleId", "critic"}, {"summary", 3}}, "- critic: "},
      {Json{{"roleId", "   "}, {"summary", "x"}}, std::nullopt},
      {Json{{"summary", "x"}}, std::nullopt},
      {Json("writer"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(subagent_output_line(c.output), c.line) << c.output.dump();
}

TEST(AppendSubagentSummary, OnlyWithOutputs) {
  std::string reply = "done";
  append_subagent_summary(reply, Json::parse(R"({"outputs": [{"roleId": "a", "summary": "x"}, 5, {"roleId": "b"}]})"));
  EXPECT_EQ(reply, "done\n\nSubagent orchestration summary:\n- a: x\n- b: ");
  for (const auto& result : {std::optional<Json>{}, std::optional<Json>{Json::parse(R"({"outputs": []})")},
                             std::optional<Json>{Json::parse(R"({"outputs": {}})")}}) {
    std::string unchanged = "done";
    append_subagent_summary(unchanged, result);
    EXPECT_EQ(unchanged, "done");
  }
}

}  // namespace
}  // namespace zarvo
