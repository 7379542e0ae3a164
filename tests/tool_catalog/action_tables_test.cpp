// The workflow and resource action tables: what each runtime mode is
// offered, and the namespace summaries of a selection.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/catalog/action_catalog.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo {
namespace {

std::vector<std::string> names_of(const std::vector<ActionDescriptor>& actions) {
  std::vector<std::string> names;
  for (const auto& action : actions) names.emplace_back(action.name);
  return names;
}

TEST(ActionTables, RowsOfferedPerRuntimeMode) {
  struct Case {
    std::optional<std::string_view> mode;
    size_t workflow;
    size_t resource;
  };
  const Case cases[] = {
      {std::nullopt, 69, 9},
      {"", 69, 9},
      {" chat ", 69, 9},
      {"chat", 69, 9},
      {"default", 69, 9},
      {"chatroom", 69, 9},
      {"team", 69, 9},
      {"torvane", 69, 9},
      {"knowledge", 69, 9},
      {"image-generation", 69, 9},
      {"video-generation", 66, 9},
      {"diagnostics", 49, 9},
      {"background-maintenance", 49, 0},
      {"manuscript-editor", 3, 0},
      {"wander", 0, 9},
      {"Team", 0, 0},
      {"TEAM", 0, 0},
      {"image_generation", 0, 0},
  };
  for (const auto& c : cases) {
    const std::string label(c.mode.value_or("<absent>"));
    EXPECT_EQ(actions_for_runtime_mode(workflow_action_table(), c.mode, false).size(), c.workflow) << label;
    EXPECT_EQ(actions_for_runtime_mode(resource_action_table(), c.mode, false).size(), c.resource) << label;
  }
  EXPECT_EQ(names_of(actions_for_runtime_mode(workflow_action_table(), "manuscript-editor", false)),
            (std::vector<std::string>{"manuscripts.list", "manuscripts.createProject", "manuscripts.writeCurrent"}));
}

TEST(ActionTables, DeferredRowsAreOnlyReachableByAskingForThem) {
  const auto deferred = actions_for_runtime_mode(workflow_action_table(), "team", true);
  EXPECT_EQ(deferred.size(), 16u);
  size_t cli_rows = 0;
  for (const auto& action : deferred) {
    EXPECT_TRUE(action.deferred) << action.name;
    if (action.namespace_name == "cli_runtime" || action.namespace_name == "cli_runtime.environment") ++cli_rows;
  }
  EXPECT_EQ(cli_rows, 9u);
  // No direct selection in any mode holds a deferred row.
  for (const auto mode : {"team", "diagnostics", "video-generation", "torvane", "wander"})
    for (const auto& action : actions_for_runtime_mode(workflow_action_table(), mode, false))
      EXPECT_FALSE(action.deferred) << mode << " " << action.name;
}

TEST(ActionTables, RowsAreWellFormed) {
  const std::set<std::string_view> mode_names = {
      "team",      "default",          "image-generation",       "video-generation",
      "knowledge", "torvane",          "background-maintenance", "diagnostics",
      "wander",    "manuscript-editor"};
  std::set<std::string_view> seen;
  for (const auto table : {workflow_action_table(), resource_action_table()}) {
    for (const auto& action : table) {
      EXPECT_TRUE(seen.insert(action.name).second) << "name twice: " << action.name;
      EXPECT_NE(action.input_schema, nullptr) << action.name;
      EXPECT_NE(action.result_schema, nullptr) << action.name;
      EXPECT_FALSE(action.description.empty()) << action.name;
      for (const auto mode : action.runtime_modes) EXPECT_TRUE(mode_names.contains(mode)) << action.name << " " << mode;
      // The namespace is stored: as a rule the name without its last segment.
      const std::string_view derived = action.name.substr(0, action.name.rfind('.'));
      if (action.name == "video.analyze") EXPECT_EQ(action.namespace_name, "video_analysis");
      else if (action.name.starts_with("assets.categories.")) EXPECT_EQ(action.namespace_name, "assets");
      else EXPECT_EQ(action.namespace_name, derived) << action.name;
    }
  }
  EXPECT_EQ(workflow_action_table().size(), 93u);
  EXPECT_EQ(resource_action_table().size(), 9u);
  EXPECT_EQ(action_table_for_family("workflow").size(), 93u);
  EXPECT_EQ(action_table_for_family("resource").size(), 9u);
  EXPECT_TRUE(action_table_for_family("Workflow").empty());
  EXPECT_TRUE(action_table_for_family("shell").empty());

  // Independent flags: mutating and concurrency-safe together, and neither.
  for (const auto& [name, mutating, concurrency_safe] : {std::tuple{"image.generate", true, true},
                                                         {"video.generate", true, true},
                                                         {"mcp.test", false, false},
                                                         {"cli_runtime.escalation.approve", true, false}}) {
    const auto* row = find_catalog_action(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->mutating, mutating) << name;
    EXPECT_EQ(row->concurrency_safe, concurrency_safe) << name;
  }
  EXPECT_EQ(find_catalog_action("memory"), nullptr);
  EXPECT_EQ(find_catalog_action("Memory.search"), nullptr);
}

TEST(ActionNamespaceSummary, WholeTextsPerModeAndFamily) {
  struct Case {
    std::string_view family;
    std::optional<std::string_view> mode;
    std::optional<std::string> summary;
  };
  const Case cases[] = {
      {"workflow", "diagnostics",
       "approval [1 actions, 1 mutating: request]; assets [7 actions, 4 mutating: search, get, create]; "
       "cli_runtime.escalation [2 actions, 2 mutating: approve, deny]; cli_runtime.execution [1 actions: get]; "
       "mcp [18 actions, 9 mutating: list, add, get]; runtime [3 actions: query, getCheckpoints, getToolResults]; "
       "runtime.tasks [5 actions, 3 mutating: create, list, get]; session.resources [2 actions: list, get]; "
       "skills [4 actions, 3 mutating: list, invoke, installFromRepo]; voice [5 actions, 3 mutating: clone, "
       "bindAsset, speech]; web [1 actions: fetch]"},
      {"resource", "wander",
       "knowledge [4 actions: list, read, attach]; workspace [5 actions, 2 mutating: list, read, createDirectory]"},
      // Short names, not the full names of the definitions' examples.
      {"workflow", "manuscript-editor", "manuscripts [3 actions, 2 mutating: list, createProject, writeCurrent]"},
      {"resource", "team",
       "knowledge [4 actions: list, read, attach]; workspace [5 actions, 2 mutating: list, read, createDirectory]"},
      {"workflow", "wander", std::nullopt},
      {"resource", "background-maintenance", std::nullopt},
      {"workflow", "Team", std::nullopt},
      {"Workflow", "team", std::nullopt},
      {"workflows", "team", std::nullopt},
      {"Operate", "team", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(action_namespace_summary(c.family, c.mode), c.summary) << c.family << " " << c.mode.value_or("-");

  // The chat forms all give the team summary.
  const auto team = action_namespace_summary("workflow", "team");
  ASSERT_TRUE(team);
  for (const std::optional<std::string_view> mode :
       {std::optional<std::string_view>(), {""}, {"chat"}, {" team "}, {"default"}, {"chatroom"}})
    EXPECT_EQ(action_namespace_summary("workflow", mode), team);
  // 18 groups, no group of deferred-only or background namespaces.
  EXPECT_EQ(std::count(team->begin(), team->end(), ';'), 17);
  EXPECT_TRUE(
      team->starts_with("approval [1 actions, 1 mutating: request]; assets [7 actions, 4 mutating: "
                        "search, get, create]; "));
  EXPECT_NE(team->find("mcp [18 actions, 9 mutating: list, add, get]"), std::string::npos);
  for (const auto absent :
       {"torvane.runner ", "subjects ", "cli_runtime ", "cli_runtime.environment ", "runtime ", "runtime.tasks "})
    EXPECT_EQ(team->find(absent), std::string::npos) << absent;
}

TEST(SummarizeActionNamespaces, GroupsOrderAndShortNames) {
  static constexpr std::string_view kTeam[] = {"team"};
  auto row = [](std::string_view name, std::string_view namespace_name, bool mutating = false) {
    return ActionDescriptor{.name = name,
                            .namespace_name = namespace_name,
                            .runtime_modes = kTeam,
                            .mutating = mutating};
  };
  struct Case {
    std::vector<ActionDescriptor> rows;
    std::string summary;
  };
  const Case cases[] = {
      {{}, ""},
      {{row("web.fetch", "web"), row("approval.request", "approval", true), row("assets.get", "assets")},
       "approval [1 actions, 1 mutating: request]; assets [1 actions: get]; web [1 actions: fetch]"},
      {{row("b.x", "cli_runtime.execution"), row("a.y", "cli_runtime.escalation"), row("z.q", "Zeta")},
       "Zeta [1 actions: q]; cli_runtime.escalation [1 actions: y]; cli_runtime.execution [1 actions: x]"},
      {{row("fetch", "web"), row("session.resources.list", "session.resources")},
       "session.resources [1 actions: list]; web [1 actions: fetch]"},
      // Input order inside a group; only the first three named, no mark for the rest.
      {{row("m.d", "m", true), row("m.c", "m"), row("m.b", "m", true), row("m.a", "m")},
       "m [4 actions, 2 mutating: d, c, b]"},
      {{row("m.", "m")}, "m [1 actions: ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(summarize_action_namespaces(c.rows), c.summary);
}

}  // namespace
}  // namespace zarvo
