// The neighbour an edge names for a task-graph node, and a role output's
// summary line.
#include <gtest/gtest.h>

#include "helpers/graph_role_lines.h"

namespace zarvo {
namespace {

TEST(TaskGraphNeighbor, EdgesNameNeighboursByExactTrimmedEnds) {
  struct Case {
    std::string direction;
    std::string node;
    Json edge;
    std::optional<std::string> neighbour;
  };
  const Case cases[] = {
      {"upstream", "b", {{"from", "a"}, {"to", "b"}}, "a"},
      {"downstream", "a", {{"from", "a"}, {"to", "b"}}, "b"},
      {"upstream", "a", {{"from", "a"}, {"to", "b"}}, std::nullopt},
      {"downstream", "b", {{"from", "a"}, {"to", "b"}}, std::nullopt},
      {"upstream", "b", {{"from", " a "}, {"to", " b\n"}}, "a"},
      // A blank, missing or non-text end makes the edge name nothing.
      {"upstream", "b", {{"from", "  "}, {"to", "b"}}, std::nullopt},
      {"upstream", "b", {{"to", "b"}}, std::nullopt},
      {"upstream", "b", {{"from", 1}, {"to", "b"}}, std::nullopt},
      {"downstream", "a", {{"from", "a"}, {"to", ""}}, std::nullopt},
      // Directions compare exactly.
      {"Upstream", "b", {{"from", "a"}, {"to", "b"}}, std::nullopt},
      {"DOWNSTREAM", "a", {{"from", "a"}, {"to", "b"}}, std::nullopt},
      {"sideways", "b", {{"from", "a"}, {"to", "b"}}, std::nullopt},
      // The node id itself is not trimmed.
      {"upstream", " b ", {{"from", "a"}, {"to", " b "}}, std::nullopt},
      {"upstream", "B", {{"from", "a"}, {"to", "b"}}, std::nullopt},
      {"upstream", "b", Json("a->b"), std::nullopt},
      {"upstream", "b", Json::array({"a", "b"}), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(task_graph_neighbor(c.direction, c.node, c.edge), c.neighbour)
        << c.direction << " " << c.node << " " << c.edge.dump();
  // A self-loop is both its own upstream and downstream neighbour.
  const Json loop{{"from", "a"}, {"to", "a"}};
  EXPECT_EQ(task_graph_neighbor("upstream", "a", loop), "a");
  EXPECT_EQ(task_graph_neighbor("downstream", "a", loop), "a");
}

TEST(RoleSummaryLine, RoleRequiredSummaryOptional) {
  struct Case {
    Json output;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {Json{{"roleId", " writer "}, {"summary", " drafted \n"}}, "- writer: drafted"},
      {Json{{"roleId", "critic"}}, "- critic: "},
      {Json{{"roleId", "critic"}, {"summary", "   "}}, "- critic: "},
      {Json{{"roleId", "critic"}, {"summary", 3}}, "- critic: "},
      {Json{{"roleId", "   "}, {"summary", "x"}}, std::nullopt},
      {Json{{"roleId", 7}, {"summary", "x"}}, std::nullopt},
      {Json{{"summary", "x"}}, std::nullopt},
      {Json("writer"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(role_summary_line(c.output), c.line) << c.output.dump();
}

}  // namespace
}  // namespace zarvo
