// The definitions of the file-like tools Read, List and Write, which name the
// application's data by virtual paths ("workspace://", "knowledge://", …).
#include "tools/catalog/builtin_tools.h"
#include "tools/catalog/tool_definition_rows.h"

namespace zarvo {

namespace {

constexpr SchemaRow kReadProperties[] = {
    required_row(described_row("path", virtual_path_property_schema,
                               "Resource path to read. Omit a protocol to read from the current workspace.")),
    integer_row("offset", bound(0), {}, "Optional 0-based line offset for text resources."),
    integer_row("limit", "Optional maximum lines for text resources.", 1, 400),
    integer_row("maxChars", "Optional maximum response characters.", 200, 20000),
};

constexpr SchemaRow kListProperties[] = {
    required_row(described_row("path", virtual_path_property_schema,
                               "Directory or collection path to list. Omit a protocol to list from the current "
                               "workspace.")),
    string_row("pattern", "Optional glob pattern within the selected path or collection."),
    integer_row("limit", "Maximum entries to return.", 1, 200),
};

constexpr std::string_view kWriteSources[] = {"user", "ai", "system"};

// The path keeps the four examples of the other file tools although the one
// supported write target is manuscripts://current.
constexpr SchemaRow kWriteProperties[] = {
    required_row(described_row("path", virtual_path_property_schema,
                               "Target resource path. Supported write path is manuscripts://current.")),
    required_row(string_row("content", "Complete replacement content to write.")),
    enum_row("source", kWriteSources, "Optional content source metadata."),
};

constexpr ToolDefinitionRow kResourceTools[] = {
    {"Read", {}, kReadProperties},
    {"List", {}, kListProperties},
    {"Write", {}, kWriteProperties},
};

}  // namespace

std::span<const ToolDefinitionRow> resource_tool_definition_rows() { return kResourceTools; }

}  // namespace zarvo
