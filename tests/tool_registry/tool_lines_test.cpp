// MCP tool definitions, the prompt's tool lines and their capabilities, the
// mode-aware tool specifications and the metadata's Operate action list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/families/policy_metadata.h"
#include "tools/registry/tool_lines.h"
#include "tools/registry/turn_tool_definitions.h"

namespace zarvo {
namespace {

using Names = std::vector<std::string>;

McpToolDescriptor entry(std::optional<std::string> description, std::optional<std::string> title, Json schema) {
  McpToolDescriptor tool;
  tool.server_id = "srv";
  tool.server_name = "Files";
  tool.raw_tool_name = "read";
  tool.callable_name = "mcp__srv__read";
  tool.description = std::move(description);
  tool.title = std::move(title);
  tool.input_schema = std::move(schema);
  return tool;
}

TEST(McpToolDefinition, DescriptionFallbacksAndSchemaRepairs) {
  struct Case {
    const char* label;
    McpToolDescriptor tool;
    std::string description;
    Json parameters;
  };
  const Json open_object = {{"type", "object"}, {"additionalProperties", true}};
  const Case cases[] = {
      {"description",
       entry("Reads.", "Title", {{"type", "object"}}),
       "Reads. (MCP server: Files)",
       {{"type", "object"}, {"properties", Json::object()}}},
      {"empty description counts",
       entry("", "Title", Json::object()),
       " (MCP server: Files)",
       {{"type", "object"}, {"properties", Json::object()}}},
      {"title",
       entry(std::nullopt, "Title", {{"properties", {{"q", {{"type", "string"}}}}}}),
       "Title (MCP server: Files)",
       {{"type", "object"}, {"properties", {{"q", {{"type", "string"}}}}}}},
      {"neither", entry(std::nullopt, std::nullopt, nullptr),
       "MCP tool provided by an enabled external server. (MCP server: Files)", open_object},
      {"array type kept",
       entry(std::nullopt, std::nullopt, {{"type", "array"}, {"items", true}}),
       "MCP tool provided by an enabled external server. (MCP server: Files)",
       {{"type", "array"}, {"items", true}, {"properties", Json::object()}}},
      {"text schema", entry("d", std::nullopt, "x"), "d (MCP server: Files)", open_object},
      {"array schema", entry("d", std::nullopt, Json::array()), "d (MCP server: Files)", open_object},
  };
  for (const Case& c : cases) {
    const Json definition = mcp_tool_definition(c.tool);
    EXPECT_EQ(definition["type"], "function") << c.label;
    EXPECT_EQ(definition["function"]["name"], "mcp__srv__read") << c.label;
    EXPECT_EQ(definition["function"]["description"], c.description) << c.label;
    EXPECT_EQ(definition["function"]["parameters"], c.parameters) << c.label;
  }
}

TEST(McpToolDefinition, ResourceToolsText) {
  EXPECT_EQ(json_compact_text(mcp_resource_tool_definitions()[2]),
            "{\"function\":{\"description\":\"Read a concrete MCP resource by serverId and uri.\",\"name\":"
            "\"read_mcp_resource\",\"parameters\":{\"additionalProperties\":false,\"properties\":{\"serverId\":"
            "{\"type\":\"string\"},\"uri\":{\"type\":\"string\"}},\"required\":[\"serverId\",\"uri\"],\"type\":"
            "\"object\"}},\"type\":\"function\"}");
  EXPECT_FALSE(mcp_resource_tool_definitions()[0]["function"]["parameters"].contains("required"));
}

TEST(ToolLines, LineForm) {
  EXPECT_EQ(tool_line(*builtin_tool_spec("Read"), std::nullopt),
            "- Read | kind=file_system | requiresApproval=false | concurrencySafe=true | outputBudget=20000 chars");
  EXPECT_EQ(tool_line(*builtin_tool_spec("shell"), std::string("x")),
            "- shell | kind=shell | requiresApproval=false | concurrencySafe=false | outputBudget=40000 chars | "
            "capabilities=x");
}

TEST(ToolLines, RuntimeModeLines) {
  EXPECT_EQ(runtime_mode_tool_lines("wander"),
            "- Read | kind=file_system | requiresApproval=false | concurrencySafe=true | outputBudget=20000 chars\n"
            "- List | kind=file_system | requiresApproval=false | concurrencySafe=true | outputBudget=16000 chars\n"
            "- Search | kind=file_system | requiresApproval=false | concurrencySafe=true | outputBudget=20000 chars");
  EXPECT_EQ(runtime_mode_tool_lines("manuscript-editor"),
            "- Write | kind=file_system | requiresApproval=false | concurrencySafe=false | outputBudget=16000 chars");
}

TEST(ToolLines, OperateCapabilitiesNameTheDeferredNamespaces) {
  SessionToolPolicyRequest request;
  request.runtime_mode = "chat";
  request.session_metadata = Json{{"allowedOperateActions", {"web.fetch"}}};
  SessionToolPolicy policy = build_session_tool_policy(request);
  EXPECT_EQ(operate_deferred_summary("Operate", policy), "web [1 actions: fetch]");
  policy.deferred_namespaces = {"mcp", "voice"};
  EXPECT_EQ(operate_deferred_summary("Operate", policy),
            "web [1 actions: fetch] | deferred=mcp,voice | discover=tool_search");
  // Other tools, and Operate without direct actions, take the catalog's summary.
  EXPECT_EQ(operate_deferred_summary("Read", policy), std::nullopt);
  policy.direct_actions.clear();
  EXPECT_EQ(operate_deferred_summary("Operate", policy), std::nullopt);
  EXPECT_TRUE(operate_deferred_summary("workflow", policy).has_value());

  const std::string lines = format_tool_inventory_lines(std::vector<ToolSpec>{*builtin_tool_spec("List")}, policy);
  EXPECT_EQ(lines, tool_line(*builtin_tool_spec("List"), std::nullopt));
  EXPECT_EQ(format_tool_inventory_lines({}, policy), "");
  // A tool needing approval, not safe beside other calls, without capabilities.
  ToolSpec gated{.name = "gated", .output_budget_chars = 20000, .kind = ToolKind::Shell, .requires_approval = true};
  EXPECT_EQ(format_tool_inventory_lines({gated}, policy),
            "- gated | kind=shell | requiresApproval=true | concurrencySafe=false | outputBudget=20000 chars");
}

TEST(ToolLines, SpecificationsByMode) {
  struct Case {
    const char* mode;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"chat", "shell", true},          {"wander", "shell", false}, {"chat", "tool_search", false},
      {"wander", "tool_search", false}, {"chat", "workflow", true}, {"wander", "resource", true},
      {"chat", "bash", false},          {"chat", "Operate", true},  {"wander", "Operate", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(builtin_tool_spec_for_mode(c.mode, c.name).has_value(), c.found) << c.mode << " " << c.name;
  EXPECT_EQ(builtin_tool_spec_for_mode("chat", "shell")->output_budget_chars, 40000u);
}

TEST(AllowedOperateActions, ExplicitListOrAppCliActions) {
  struct Case {
    const char* label;
    Json metadata;
    Names actions;
  };
  const Json profile = {{"executionProfile", "artifact-authoring"}, {"artifactType", "manuscript"}};
  const Case cases[] = {
      {"none", nullptr, {}},
      {"not an object", Json::array({"a"}), {}},
      {"explicit wins",
       {{"allowedOperateActions", {" a ", "", 3}}, {"allowedAppCliActions", {"manuscripts.writeCurrent"}}},
       {"a"}},
      {"blank explicit falls back", {{"allowedOperateActions", {" "}}, {"allowedAppCliActions", {"b"}}}, {"b"}},
      {"write brings image",
       {{"allowedAppCliActions", {"manuscripts.writeCurrent"}}},
       {"manuscripts.writeCurrent", "image.generate"}},
      {"image already there",
       {{"allowedAppCliActions", {"image.generate", "manuscripts.createProject"}}},
       {"image.generate", "manuscripts.createProject"}},
      {"profile drops the write",
       {{"allowedAppCliActions", {"manuscripts.writeCurrent"}},
        {"executionProfile", "artifact-authoring"},
        {"artifactType", "manuscript"}},
       {}},
      {"profile keeps create",
       {{"allowedAppCliActions", {"manuscripts.createProject"}},
        {"executionProfile", "artifact-authoring"},
        {"artifactType", "manuscript"}},
       {"manuscripts.createProject"}},
      {"profile case differs",
       {{"allowedAppCliActions", {"manuscripts.createProject"}},
        {"executionProfile", "Artifact-Authoring"},
        {"artifactType", "manuscript"}},
       {"manuscripts.createProject", "image.generate"}},
  };
  for (const Case& c : cases) EXPECT_EQ(allowed_operate_actions(&c.metadata), c.actions) << c.label;
  EXPECT_TRUE(is_manuscript_artifact_profile(&profile));
  EXPECT_FALSE(is_manuscript_artifact_profile(nullptr));
}

}  // namespace
}  // namespace zarvo
