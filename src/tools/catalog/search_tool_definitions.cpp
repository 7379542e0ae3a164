// The definitions of the two search tools: Search (files and virtual
// collections) and tool_search (deferred actions and MCP tools).
#include "tools/catalog/builtin_tools.h"
#include "tools/catalog/tool_definition_rows.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo {

namespace {

constexpr SchemaRow kSearchProperties[] = {
    required_row(string_row("query", "Text or regex query to search for.")),
    described_row("path", virtual_path_property_schema,
                  "Optional path or collection to search. Omit for workspace search."),
    string_row("glob", "Optional file glob filter for workspace or knowledge search."),
    integer_row("limit", "Maximum matches to return.", 1, 100),
    integer_row("snippetChars", "Maximum snippet characters per hit.", 80, 800),
};

// Nothing is required, the query included.
constexpr SchemaRow kToolSearchProperties[] = {
    string_row("query", "Free-text action, namespace, or capability query."),
    string_row("namespace", "Optional action namespace filter, such as memory, mcp, or cli_runtime."),
    integer_row("limit", "Maximum actions to return.", 1, 50),
    boolean_row("includeDirect", "Also include direct actions already exposed in this turn."),
};

constexpr ToolDefinitionRow kSearchTools[] = {
    {"Search", {}, kSearchProperties},
    {"tool_search", {}, kToolSearchProperties},
};

}  // namespace

std::span<const ToolDefinitionRow> search_tool_definition_rows() { return kSearchTools; }

Json tool_search_definition() { return tool_definition_from_row(kSearchTools[1]); }

}  // namespace zarvo
