// The resource and operation enums of the Operate tool, fixed and derived
// from the offered actions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tool_catalog/catalog_values.h"
#include "tools/catalog/action_catalog.h"
#include "tools/catalog/operate_enums.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo {
namespace {

using Names = std::vector<std::string>;

Names enum_of(const Json& schema) { return schema.at("enum").get<Names>(); }

std::vector<ActionDescriptor> rows_named(const std::vector<std::string_view>& names) {
  std::vector<ActionDescriptor> rows;
  for (const auto name : names) rows.push_back(ActionDescriptor{.name = name});
  return rows;
}

const Names kFixedResources = {"manuscript", "profile", "memory",     "asset",   "subject",    "image",
                               "video",      "voice",   "generation", "media",   "session",    "web",
                               "task",       "skill",   "mcp",        "runtime", "cli_runtime"};
const Names kFixedOperations = {"list",    "get",      "search",  "create",  "update",     "delete",
                                "run",     "generate", "analyze", "speech",  "transcribe", "export",
                                "confirm", "cancel",   "resume",  "install", "verify"};

TEST(OperateEnums, DerivedFromActionNames) {
  struct Case {
    std::string label;
    std::vector<ActionDescriptor> actions;
    Names resources;
    Names operations;
  };
  const std::vector<ActionDescriptor> edge_list(std::begin(catalog_test::kEdgeListActions),
                                                std::end(catalog_test::kEdgeListActions));
  std::vector<ActionDescriptor> manuscripts;
  for (const auto& action : workflow_action_table())
    if (action.namespace_name == "manuscripts") manuscripts.push_back(action);
  const std::vector<ActionDescriptor> resource_rows(resource_action_table().begin(), resource_action_table().end());
  const Case cases[] = {
      {"none", {}, kFixedResources, kFixedOperations},
      {"edge list", edge_list, {"asset", "memory", "profile", "runtime", "task", "web"}, {"create", "get", "list"}},
      {"resource table", resource_rows, {"runtime"}, {"get", "list", "search"}},
      {"manuscripts", manuscripts, {"manuscript"}, {"create", "list", "update"}},
      {"team",
       actions_for_runtime_mode(workflow_action_table(), "team", false),
       {"asset", "cli_runtime", "generation", "image", "manuscript", "mcp", "media", "memory", "profile", "session",
        "skill", "task", "video", "voice", "web"},
       {"analyze", "cancel", "confirm", "create", "delete", "generate", "get", "install", "list", "run", "search",
        "speech", "transcribe", "update", "verify"}},
      {"memory pair", rows_named({"memory.list", "memory.search"}), {"memory"}, {"list", "search"}},
      {"torvane pair",
       rows_named({"torvane.task.create", "torvane.profile.read"}),
       {"profile", "task"},
       {"create", "get"}},
      {"attach only", rows_named({"knowledge.attach"}), {"runtime"}, {"get"}},
      {"trailing dot", rows_named({"torvane.task."}), {"task"}, {"get"}},
      {"no trailing dot", rows_named({"torvane.profile"}), {"runtime"}, {"get"}},
      {"archive only", rows_named({"memory.archive"}), {"memory"}, {"get"}},
      {"word run is no verb", rows_named({"x.run", "x.export", "x.Call"}), {"runtime"}, {"get"}},
      {"capitalised segments", rows_named({"Web.fetch", "asset.get"}), {"runtime"}, {"get"}},
      {"runner", rows_named({"torvane.runner.start"}), {"runtime"}, {"get"}},
      {"verbs",
       rows_named({"a.listResourceTemplates", "a.invoke", "a.importLocal", "a.discoverLocal", "a.deny"}),
       {"runtime"},
       {"delete", "install", "list", "run", "verify"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enum_of(operate_resource_schema(c.actions)), c.resources) << c.label;
    EXPECT_EQ(enum_of(operate_operation_schema(c.actions)), c.operations) << c.label;
  }
}

TEST(OperateEnums, SchemaShape) {
  EXPECT_EQ(json_compact_text(operate_resource_schema(rows_named({"web.fetch"}))),
            R"({"description":"Product resource family. Prefer Read/List/Search/Write for simple resource access; )"
            R"(use Operate for product operations with side effects or workflow semantics.","enum":["web"],)"
            R"("type":"string"})");
  EXPECT_EQ(json_compact_text(operate_operation_schema(rows_named({"web.fetch"}))),
            R"({"description":"Generic operation for the selected resource. The host maps this stable verb to the )"
            R"(existing action contract.","enum":["get"],"type":"string"})");
}

TEST(OperateToolDefinition, NarrowedOnlyByAnActionList) {
  const Json fixed = operate_tool_definition();
  const Json& properties = fixed["function"]["parameters"]["properties"];
  EXPECT_EQ(enum_of(properties["resource"]), kFixedResources);
  EXPECT_EQ(enum_of(properties["operation"]), kFixedOperations);
  // The lookup's arm always shows the fixed lists.
  EXPECT_EQ(catalog_tool_definition("Operate", "manuscript-editor"), fixed);

  const auto memory = rows_named({"memory.list", "memory.search"});
  const Json narrowed = operate_tool_definition(memory);
  const Json& narrowed_properties = narrowed["function"]["parameters"]["properties"];
  EXPECT_EQ(enum_of(narrowed_properties["resource"]), Names{"memory"});
  EXPECT_EQ(enum_of(narrowed_properties["operation"]), (Names{"list", "search"}));
  // The rest does not depend on the list.
  EXPECT_EQ(narrowed_properties["input"], properties["input"]);
  EXPECT_EQ(narrowed_properties["id"], properties["id"]);
  EXPECT_EQ(narrowed["function"]["parameters"]["required"], (Json{"resource", "operation"}));
  const std::string text = json_compact_text(fixed);
  EXPECT_TRUE(text.starts_with(R"({"function":{"description":"Run product-level operations)")) << text.substr(0, 80);
  EXPECT_NE(text.find(R"("name":"Operate","parameters":{"additionalProperties":false,"properties":{"id":)"),
            std::string::npos);
}

// Definitions are kept between calls: each list keeps its own, however the
// calls alternate and however many lists there are, and what a caller does
// to its copy reaches no later caller.
TEST(OperateToolDefinition, EachListAnswersItsOwnDefinitionOnEveryCall) {
  const std::vector<std::vector<std::string_view>> lists = {
      {}, {"memory.list", "memory.search"}, {"memory.search"}, {"video.generate", "memory.search"}, {"memory.list"}};
  std::vector<Json> first;
  for (const auto& names : lists) first.push_back(operate_tool_definition(rows_named(names)));
  EXPECT_EQ(enum_of(first[1]["function"]["parameters"]["properties"]["operation"]), (Names{"list", "search"}));
  EXPECT_EQ(enum_of(first[2]["function"]["parameters"]["properties"]["operation"]), Names{"search"});
  EXPECT_EQ(enum_of(first[4]["function"]["parameters"]["properties"]["operation"]), Names{"list"});
  EXPECT_NE(first[1], first[2]);
  // Many more lists than are kept at once, then the first ones again.
  std::vector<std::string> many;
  for (int i = 0; i < 200; ++i) many.push_back("memory.search" + std::string(static_cast<size_t>(i % 7), 'x'));
  for (size_t n = 1; n <= many.size(); n += 3) {
    std::vector<ActionDescriptor> rows;
    for (size_t i = 0; i < n; ++i) rows.push_back(ActionDescriptor{.name = many[i]});
    (void)operate_tool_definition(rows);
  }
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < lists.size(); ++i) {
      Json again = operate_tool_definition(rows_named(lists[i]));
      EXPECT_EQ(again, first[i]) << "list " << i << " round " << round;
      again["function"]["name"] = "changed by its caller";
    }
  EXPECT_EQ(catalog_tool_definition("Operate", std::nullopt), first[0]);
}

TEST(CatalogToolDefinition, EachNameAndModeAnswersItsOwnDefinitionOnEveryCall) {
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> asked = {
      {"workflow", "team"}, {"workflow", "manuscript-editor"}, {"workflow", std::nullopt}, {"resource", "team"},
      {"Read", "team"},     {"Read", "manuscript-editor"},     {"shell", std::nullopt},    {"no-such-tool", "team"}};
  std::vector<std::optional<Json>> first;
  for (const auto& [name, mode] : asked) first.push_back(catalog_tool_definition(name, mode));
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(first[4], first[5]);
  EXPECT_FALSE(first[7].has_value());
  // Many more modes than are kept at once, then the first ones again.
  for (int i = 0; i < 600; ++i) (void)catalog_tool_definition("workflow", "mode-" + std::to_string(i));
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < asked.size(); ++i) {
      std::optional<Json> again = catalog_tool_definition(asked[i].first, asked[i].second);
      EXPECT_EQ(again, first[i]) << asked[i].first << " round " << round;
      if (again) (*again)["function"]["description"] = "changed by its caller";
    }
}

}  // namespace
}  // namespace zarvo
