// The subagent summary a runtime query appends to its reply.
#include <gtest/gtest.h>

#include "agent_runs/subagent_output.h"

namespace zarvo {
namespace {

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
