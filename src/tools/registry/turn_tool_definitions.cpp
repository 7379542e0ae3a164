// Building the function-tool definitions of a turn.
#include "tools/registry/turn_tool_definitions.h"

#include "helpers/runtime_modes.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo {

namespace {

constexpr const char* kMcpToolDefaultDescription = "MCP tool provided by an enabled external server.";

Json function_definition(std::string name, std::string description, Json parameters) {
  return Json{
      {"type", "function"},
      {"function",
       {{"name", std::move(name)}, {"description", std::move(description)}, {"parameters", std::move(parameters)}}}};
}

Json string_property() { return Json{{"type", "string"}}; }

Json resource_tool(const char* name, const char* description, bool read) {
  Json properties = {{"serverId", string_property()}};
  if (read) properties["uri"] = string_property();
  Json parameters = {{"type", "object"}, {"additionalProperties", false}, {"properties", std::move(properties)}};
  if (read) parameters["required"] = Json::array({"serverId", "uri"});
  return function_definition(name, description, std::move(parameters));
}

// Operate is narrowed to the direct actions; other tools come from the catalog.
std::optional<Json> tool_definition_for_name(std::string_view name, const SessionToolPolicy& policy) {
  if (name == "Operate" && !policy.direct_actions.empty()) return operate_tool_definition(policy.direct_actions);
  return catalog_tool_definition(name, policy.runtime_mode);
}

}  // namespace

Json mcp_tool_definition(const McpToolDescriptor& tool) {
  std::string description = tool.description ? *tool.description
                            : tool.title     ? *tool.title
                                             : std::string(kMcpToolDefaultDescription);
  description += " (MCP server: " + tool.server_name + ")";
  Json parameters;
  if (tool.input_schema.is_object()) {
    parameters = tool.input_schema;
    if (!parameters.contains("type")) parameters["type"] = "object";
    if (!parameters.contains("properties")) parameters["properties"] = Json::object();
  } else {
    parameters = {{"type", "object"}, {"additionalProperties", true}};
  }
  return function_definition(tool.callable_name, std::move(description), std::move(parameters));
}

Json mcp_resource_tool_definitions() {
  Json tools = Json::array();
  tools.push_back(resource_tool(
      "list_mcp_resources",
      "List MCP resources exposed by enabled external MCP servers. Optionally pass serverId to narrow the listing.",
      false));
  tools.push_back(resource_tool("list_mcp_resource_templates",
                                "List MCP resource templates exposed by enabled external MCP servers. Optionally "
                                "pass serverId to narrow the listing.",
                                false));
  tools.push_back(resource_tool("read_mcp_resource", "Read a concrete MCP resource by serverId and uri.", true));
  return tools;
}

Json tool_definitions_of_policy(const SessionToolPolicy& policy) {
  Json definitions = Json::array();
  for (const ToolSpec& spec : policy.visible_tools)
    if (auto definition = tool_definition_for_name(spec.name, policy)) definitions.push_back(std::move(*definition));
  if (!policy.mcp_namespaces.empty())
    for (Json& tool : mcp_resource_tool_definitions()) definitions.push_back(std::move(tool));
  for (const McpToolDescriptor& tool : policy.direct_mcp_tools) definitions.push_back(mcp_tool_definition(tool));
  return definitions;
}

Json runtime_mode_tool_definitions(const std::string& runtime_mode) {
  Json definitions = Json::array();
  for (std::string_view name : mode_builtin_tools(parse_runtime_mode(runtime_mode)))
    if (auto definition = catalog_tool_definition(name, runtime_mode)) definitions.push_back(std::move(*definition));
  return definitions;
}

}  // namespace zarvo
