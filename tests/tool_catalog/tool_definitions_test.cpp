// The lookup from a tool name to its definition, and a table of facts from
// the catalog's edge cases checked against the same values the golden file
// holds, so a wrong text cannot be baked into the golden file unnoticed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tool_catalog/catalog_values.h"
#include "tools/catalog/action_catalog.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo {
namespace {

constexpr std::string_view kAllNames[] = {
    "Read",     "List",        "Search",          "Write",          "resource",       "Operate",
    "workflow", "bash",        "shell",           "tool_search",    "query",          "skill",
    "mcp",      "profile_doc", "runtime_control", "knowledge_glob", "knowledge_grep", "knowledge_read",
};

TEST(CatalogToolDefinition, OnlyTheEighteenNamesComparedWhole) {
  for (const auto name : {"read",
                          "READ",
                          "Read ",
                          "",
                          "Bash",
                          "SHELL",
                          "sh",
                          "MCP",
                          "Query",
                          "Skill",
                          "search",
                          "SEARCH",
                          "operate",
                          "Operate ",
                          "Tool_search",
                          "toolsearch",
                          "Knowledge_read",
                          "knowledge-read",
                          "runtime_controls",
                          "web.fetch",
                          "Workflow"})
    EXPECT_FALSE(catalog_tool_definition(name, "team")) << '"' << name << '"';
  for (const auto name : kAllNames) {
    const auto definition = catalog_tool_definition(name, "team");
    ASSERT_TRUE(definition) << name;
    EXPECT_EQ((*definition)["type"], "function") << name;
    EXPECT_EQ((*definition)["function"]["name"], name);
    EXPECT_EQ((*definition)["function"]["parameters"]["type"], "object") << name;
    EXPECT_EQ((*definition)["function"]["parameters"]["additionalProperties"], false) << name;
  }
}

TEST(CatalogToolDefinition, ModeIndependentAndNewOnEveryCall) {
  for (const auto name : catalog_test::kModeIndependentTools) {
    const auto absent = catalog_tool_definition(name, std::nullopt);
    ASSERT_TRUE(absent) << name;
    for (const auto mode : {"", "team", "wander", "manuscript-editor"})
      EXPECT_EQ(catalog_tool_definition(name, mode), absent) << name << " in " << mode;
  }
  for (const auto name : kAllNames) {
    auto first = catalog_tool_definition(name, "team").value();
    const auto second = catalog_tool_definition(name, "team").value();
    ASSERT_EQ(first, second) << name;
    first["function"]["description"] = "changed";
    first["function"]["parameters"]["properties"].clear();
    EXPECT_NE(first, second) << name;
    EXPECT_EQ(catalog_tool_definition(name, "team").value(), second) << name;
  }
  // The chat forms give the team definitions of the action tools.
  for (const auto family : {"workflow", "resource"})
    for (const std::optional<std::string_view> mode :
         {std::optional<std::string_view>(), {""}, {"chat"}, {"default"}, {"chatroom"}, {" team "}})
      EXPECT_EQ(catalog_tool_definition(family, mode), catalog_tool_definition(family, "team")) << family;
}

TEST(WorkflowToolDefinition, ListsTheGivenActionsAsGiven) {
  static constexpr std::string_view kTeam[] = {"team"};
  const ActionDescriptor actions[] = {
      {.name = "b.second", .description = "", .runtime_modes = kTeam},
      {.name = "a.first", .description = "Does a.", .runtime_modes = kTeam, .deferred = true},
      {.name = "b.second", .description = "Again.", .runtime_modes = kTeam},
  };
  const Json definition = workflow_tool_definition("custom", "A tool.", actions);
  EXPECT_EQ(json_compact_text(definition["function"]["parameters"]["properties"]["action"]),
            R"({"description":"Structured action name. Available actions: b.second: ; a.first: Does a.; )"
            R"(b.second: Again.","enum":["b.second","a.first","b.second"],"type":"string"})");
  EXPECT_EQ(definition["function"]["name"], "custom");
  EXPECT_EQ(definition["function"]["description"], "A tool.");
}

// (key, JSON pointer, compact JSON text, or "<absent>" when the pointer must
// not resolve). Texts are compared written, so 2.0 is not 2.
struct Fact {
  std::string_view key;
  std::string_view pointer;
  std::string_view expected;
};

constexpr std::string_view kAbsent = "<absent>";

const Fact kFacts[] = {
    // Read, List, Write
    {"definition/Read", "/function/description",
     R"("Read one local, web URL, or virtual resource. Use paths like https://example.com/article, )"
     R"(workspace://docs/a.md, knowledge://, profiles://brand_profile, or manuscripts://current. Do not use )"
     R"(bash/curl for web pages.")"},
    {"definition/Read", "/function/parameters/required", R"(["path"])"},
    {"definition/Read", "/function/parameters/properties/offset",
     R"({"description":"Optional 0-based line offset for text resources.","minimum":0,"type":"integer"})"},
    {"definition/Read", "/function/parameters/properties/limit",
     R"({"description":"Optional maximum lines for text resources.","maximum":400,"minimum":1,"type":"integer"})"},
    {"definition/Read", "/function/parameters/properties/maxChars/minimum", "200"},
    {"definition/Read", "/function/parameters/properties/maxChars/maximum", "20000"},
    {"definition/Read", "/function/parameters/properties/path",
     R"({"description":"Resource path to read. Omit a protocol to read from the current workspace.",)"
     R"("examples":["workspace://README.md","knowledge://","profiles://brand_profile","manuscripts://current"],)"
     R"("type":"string"})"},
    {"definition/Read", "/function/parameters/properties/path/default", kAbsent},
    {"definition/List", "/function/parameters/properties/limit/maximum", "200"},
    {"definition/List", "/function/parameters/properties/pattern",
     R"({"description":"Optional glob pattern within the selected path or collection.","type":"string"})"},
    {"definition/Write", "/function/parameters/required", R"(["path","content"])"},
    {"definition/Write", "/function/parameters/properties/source",
     R"({"description":"Optional content source metadata.","enum":["user","ai","system"],"type":"string"})"},
    {"definition/Write", "/function/parameters/properties/path/examples/3", R"("manuscripts://current")"},
    {"definition/Write", "/function/parameters/properties/path/description",
     R"("Target resource path. Supported write path is manuscripts://current.")"},
    // shell and bash
    {"definition/shell", "/function/parameters/required", R"(["command"])"},
    {"definition/shell", "/function/parameters/properties/maxChars",
     R"({"description":"Maximum output characters.","maximum":40000,"minimum":200,"type":"integer"})"},
    {"definition/shell", "/function/parameters/properties/usePty/type", R"("boolean")"},
    {"definition/bash", "/function/description",
     R"("Read-only shell inspection inside currentSpaceRoot. Supports pwd, ls, find, rg, cat, head, tail, sed, )"
     R"(wc, jq, and read-only git commands.")"},
    {"definition/bash", "/function/parameters/properties",
     R"({"command":{"type":"string"},"cwd":{"type":"string"},"maxChars":{"maximum":20000,"minimum":200,)"
     R"("type":"integer"}})"},
    // legacy aliases
    {"definition/mcp", "/function/parameters/required", R"(["action"])"},
    {"definition/mcp", "/function/parameters/properties/server", R"({"type":"object"})"},
    {"definition/mcp", "/function/parameters/properties/servers", R"({"items":{"type":"object"},"type":"array"})"},
    {"definition/mcp", "/function/parameters/properties/action/enum",
     R"(["list","save","test","call","list_tools","list_resources","list_resource_templates","sessions",)"
     R"("disconnect","disconnect_all","discover_local","import_local","oauth_status"])"},
    {"definition/query", "/function/parameters/required", R"(["operation"])"},
    {"definition/query", "/function/parameters/properties/limit", R"({"maximum":20,"minimum":1,"type":"integer"})"},
    {"definition/query", "/function/parameters/properties/operation/enum/8", R"("torvane.profile.onboarding")"},
    {"definition/skill", "/function/description",
     R"("Disabled legacy alias for skill runtime and AI-role management. Use Operate(resource=\"skills\", )"
     R"(operation=\"list|run\") instead.")"},
    {"definition/skill", "/function/parameters/properties/apiKey", R"({"type":"string"})"},
    {"definition/skill", "/function/parameters/properties/action/enum/9", R"("test_connection")"},
    {"definition/profile_doc", "/function/parameters/properties/action/enum", R"(["bundle","read","update"])"},
    {"definition/profile_doc", "/function/parameters/properties/docType/enum", R"(["agent","soul","brand_profile"])"},
    {"definition/knowledge_glob", "/function/parameters/required", kAbsent},
    {"definition/knowledge_glob", "/function/parameters/properties/limit",
     R"({"maximum":200,"minimum":1,"type":"integer"})"},
    {"definition/knowledge_grep", "/function/parameters/required", R"(["query"])"},
    {"definition/knowledge_grep", "/function/parameters/properties/snippetChars",
     R"({"maximum":800,"minimum":80,"type":"integer"})"},
    {"definition/knowledge_read", "/function/parameters/properties/path", R"({"type":"string"})"},
    {"definition/knowledge_read", "/function/parameters/properties/offset", R"({"minimum":0,"type":"integer"})"},
    {"definition/knowledge_read", "/function/parameters/properties/maxChars",
     R"({"maximum":20000,"minimum":200,"type":"integer"})"},
    {"definition/runtime_control", "/function/parameters/properties/action/enum/0", R"("runtime_query")"},
    {"definition/runtime_control", "/function/parameters/properties/action/enum/17", R"("session_bridge_get_session")"},
    {"definition/runtime_control", "/function/parameters/properties/action/enum/18", kAbsent},
    {"definition/runtime_control", "/function/parameters/properties/modelConfig", R"({"type":"object"})"},
    {"definition/runtime_control", "/function/parameters/properties/payload", R"({"type":"object"})"},
    // Search, tool_search, Operate
    {"definition/Search", "/function/parameters/required", R"(["query"])"},
    {"definition/Search", "/function/parameters/properties/limit/maximum", "100"},
    {"definition/Search", "/function/parameters/properties/snippetChars",
     R"({"description":"Maximum snippet characters per hit.","maximum":800,"minimum":80,"type":"integer"})"},
    {"definition/Search", "/function/parameters/properties/path/examples/0", R"("workspace://README.md")"},
    {"definition/tool_search", "/function/parameters",
     R"({"additionalProperties":false,"properties":{"includeDirect":{"description":"Also include direct actions )"
     R"(already exposed in this turn.","type":"boolean"},"limit":{"description":"Maximum actions to return.",)"
     R"("maximum":50,"minimum":1,"type":"integer"},"namespace":{"description":"Optional action namespace )"
     R"(filter, such as memory, mcp, or cli_runtime.","type":"string"},"query":{"description":"Free-text action, )"
     R"(namespace, or capability query.","type":"string"}},"type":"object"})"},
    {"definition/Operate", "/function/parameters/required", R"(["resource","operation"])"},
    {"definition/Operate", "/function/parameters/description", kAbsent},
    {"definition/Operate", "/function/parameters/properties/resource/enum/16", R"("cli_runtime")"},
    {"definition/Operate", "/function/parameters/properties/operation/enum/11", R"("export")"},
    {"definition/Operate", "/function/parameters/properties/id",
     R"({"description":"Optional target id, such as subject id, draft id, job id, MCP server id, or runtime task )"
     R"(id.","type":"string"})"},
    // workflow and resource
    {"definition/workflow/wander", "/function/parameters/properties/action",
     R"({"description":"Structured action name. Available actions: ","enum":[],"type":"string"})"},
    {"definition/workflow/Team", "/function/parameters/properties/action/enum", "[]"},
    {"definition/resource/background-maintenance", "/function/parameters/properties/action/enum", "[]"},
    {"definition/workflow/manuscript-editor", "/function/parameters/properties/action",
     R"({"description":"Structured action name. Available actions: manuscripts.list: List manuscript tree items.; )"
     R"(manuscripts.createProject: Create and bind a manuscript project package.; manuscripts.writeCurrent: )"
     R"(Write the full manuscript body into the current bound project.","enum":["manuscripts.list",)"
     R"("manuscripts.createProject","manuscripts.writeCurrent"],"type":"string"})"},
    {"definition/workflow/team", "/function/parameters/properties/payload",
     R"({"additionalProperties":true,"description":"Structured arguments for the selected action. Field )"
     R"(requirements are validated by the host for the specific action.","type":"object"})"},
    {"definition/workflow/team", "/function/parameters/required", R"(["action"])"},
    {"definition/workflow/team", "/function/parameters/properties/action/enum/0", R"("web.fetch")"},
    {"definition/workflow/team", "/function/parameters/properties/action/enum/68", R"("media.transcribe")"},
    {"definition/workflow/team", "/function/parameters/properties/action/enum/69", kAbsent},
    {"definition/workflow/team", "/function/description",
     R"("Structured business actions for the current runtime mode. Always call it with `action` and an optional )"
     R"(`payload` object.")"},
    {"definition/resource/wander", "/function/parameters/properties/action/enum/8", R"("knowledge.search")"},
    // summaries
    {"summary/workflow/manuscript-editor", "",
     R"("manuscripts [3 actions, 2 mutating: list, createProject, writeCurrent]")"},
    {"summary/resource/team", "",
     R"("knowledge [4 actions: list, read, attach]; workspace [5 actions, 2 mutating: list, read, createDirectory]")"},
    {"summary/workflow/wander", "", "null"},
    {"summary/resource/manuscript-editor", "", "null"},
    {"summary/Operate/team", "", "null"},
    // Operate enums
    {"operate/edge-list", "/resource/enum", R"(["asset","memory","profile","runtime","task","web"])"},
    {"operate/resource-table", "/operation/enum", R"(["get","list","search"])"},
    // Number kinds in the action schemas
    {"schema/voice.speech", "/properties/speed/minimum", "0.5"},
    {"schema/voice.speech", "/properties/speed/maximum", "2.0"},
    {"schema/memory.update", "/properties/confidence", R"({"maximum":1.0,"minimum":0.0,"type":"number"})"},
};

TEST(CatalogFacts, EdgeCasesOfTheValues) {
  std::map<std::string, Json> values;
  for (auto& [key, value] : catalog_test::catalog_values()) values[key] = std::move(value);
  for (const auto& fact : kFacts) {
    const auto found = values.find(std::string(fact.key));
    ASSERT_NE(found, values.end()) << fact.key;
    const Json::json_pointer pointer{std::string(fact.pointer)};
    if (fact.expected == kAbsent) {
      EXPECT_FALSE(found->second.contains(pointer)) << fact.key << " " << fact.pointer;
      continue;
    }
    ASSERT_TRUE(found->second.contains(pointer)) << fact.key << " " << fact.pointer;
    EXPECT_EQ(json_compact_text(found->second.at(pointer)), fact.expected) << fact.key << " " << fact.pointer;
  }
  // No list and an empty list are the same: the fixed enums.
  EXPECT_EQ(values.at("operate/empty"), values.at("operate/none"));
}

}  // namespace
}  // namespace zarvo
