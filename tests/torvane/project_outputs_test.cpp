// Reading a content project's agent outputs, and the folder names of its
// exports.
#include "commands/torvane/project_outputs.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

TorvaneProjectRecord project_with_outputs(Json outputs) {
  TorvaneProjectRecord project;
  project.id = "p1";
  project.goal = "写一篇笔记";
  project.metadata = Json{{"orchestrationOutputs", std::move(outputs)}};
  return project;
}

TEST(ProjectOutputs, TheFirstOutputWithTheExactRoleIdCounts) {
  const std::vector<Json> outputs = project_orchestration_outputs(project_with_outputs(Json::parse(R"([
    "not an object", {"roleId": " copy_agent", "artifact": "lead"}, {"roleId": "Copy_Agent"},
    {"agentId": "copy_agent"}, {"roleId": 3}, {"roleId": "copy_agent", "artifact": "A"},
    {"roleId": "copy_agent", "artifact": "B"}])")));
  ASSERT_EQ(outputs.size(), 7u);
  auto found = find_output_by_role(outputs, "copy_agent");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["artifact"], "A");
  EXPECT_FALSE(find_output_by_role(outputs, "topic_agent"));

  for (Json metadata : {Json{{"orchestrationOutputs", Json::object()}}, Json(nullptr), Json::array()}) {
    TorvaneProjectRecord project;
    project.metadata = metadata;
    EXPECT_TRUE(project_orchestration_outputs(project).empty()) << metadata.dump();
  }
}

TEST(ProjectOutputs, ArtifactsAndDigests) {
  struct Case {
    std::optional<Json> output;
    Json artifact;
  } cases[] = {
      {std::nullopt, nullptr},
      {Json{{"roleId", "a"}}, nullptr},
      {Json{{"artifact", "   \n"}}, nullptr},
      {Json{{"artifact", Json{{"title", "x"}}}}, nullptr},
      {Json{{"artifact", "```json\n{\"title\": \"标题\"}\n```"}}, Json{{"title", "标题"}}},
      {Json{{"artifact", "  just prose  "}}, Json{{"raw", "just prose"}}},
      {Json{{"artifact", " [1, 2] "}}, Json::array({1, 2})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_artifact(c.output), c.artifact) << (c.output ? c.output->dump() : "none");
  }

  EXPECT_EQ(output_digest(std::nullopt), nullptr);
  EXPECT_EQ(json_pretty_text(output_digest(Json{{"roleId", "copy_agent"}, {"extra", 1}})),
            "{\n  \"artifact\": null,\n  \"handoff\": null,\n  \"issues\": [],\n  \"risks\": [],\n"
            "  \"roleId\": \"copy_agent\",\n  \"summary\": null\n}");
  const Json full{{"roleId", "r"},  {"summary", 3},    {"artifact", Json::object()},
                  {"handoff", "h"}, {"risks", "none"}, {"issues", nullptr}};
  EXPECT_EQ(output_digest(full), full);
}

TEST(ProjectOutputs, TextsAndLists) {
  EXPECT_EQ(first_nonempty_text(Json{{"body", "   "}, {"正文", "  正文内容 "}}, {"body", "正文"}), "正文内容");
  EXPECT_EQ(first_nonempty_text(Json{{"body", 3}}, {"body"}), std::nullopt);
  EXPECT_EQ(first_nonempty_text(Json::array(), {"body"}), std::nullopt);

  EXPECT_EQ(text_list_from_value(Json::parse(R"(["  a  ", "", 3, {"b": 1, "a": "x"}, null, ["c"], true])")),
            (std::vector<std::string>{"a", R"({"a":"x","b":1})"}));
  EXPECT_TRUE(text_list_from_value(nullptr).empty());
  EXPECT_TRUE(text_list_from_value(Json("a")).empty());

  EXPECT_EQ(json_pretty_text(Json::object()), "{}");
  EXPECT_EQ(json_pretty_text(Json{{"b", Json::array()}, {"a", 1}}), "{\n  \"a\": 1,\n  \"b\": []\n}");
}

TEST(ProjectOutputs, FolderSlugs) {
  struct Case {
    std::string id;
    std::string slug;
  } cases[] = {
      {"My Project/2024!", "my-project-2024"},
      {"__Draft__", "__draft__"},
      {"小红书笔记", "torvane-project"},
      {"---", "torvane-project"},
      {"a -- b", "a-b"},
      {"", "torvane-project"},
      {"torvane-project:Run.1", "torvane-project-run-1"},
      {"项目a项目", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(project_folder_slug(c.id), c.slug) << c.id;
}

}  // namespace
}  // namespace zarvo
