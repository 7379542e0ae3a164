// Inputs of the runtime inspection and runtime task actions, and of the
// current session's resource listing and lookup.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr SchemaRow kRuntimeQuery[] = {
    string_row("sessionId", "Optional session id."),
    string_row("taskId", "Optional task id."),
    integer_row("limit", "Optional result limit.", 1, 200),
};

constexpr SchemaRow kRuntimeTaskCreate[] = {
    required_row(string_row("title", "Task title.")),
    required_row(string_row("message", "Task prompt.")),
    open_object_row("modelConfig"),
};

constexpr SchemaRow kIncludeChildSessions =
    boolean_row("includeChildSessions", "Whether to include resources produced by child/team sessions.");

constexpr SchemaRow kResourcesList[] = {
    string_row("sessionId", "Optional session id. Defaults to the current chat session."),
    string_row("kind", "Optional resource kind filter, such as image, video, audio, or file."),
    string_row("query", "Optional text filter over resource id, name, source, path, and metadata."),
    integer_row("limit", "Maximum resources to return.", 1, 100),
    kIncludeChildSessions,
};

constexpr SchemaRow kResourcesGet[] = {
    string_row("id", "Resource id returned by session.resources.list."),
    string_row("reference", "Exact resource reference/path returned by session.resources.list."),
    kIncludeChildSessions,
};

}  // namespace

Json runtime_query_input_schema() { return build_input_schema(kRuntimeQuery); }
Json runtime_tasks_create_input_schema() { return build_input_schema(kRuntimeTaskCreate); }

Json session_resources_list_input_schema() {
  return build_input_schema(kResourcesList,
                            "List attachments and tool-result files visible in the current session. Use returned "
                            "reference/path values verbatim in later tool inputs; do not invent local paths.");
}

Json session_resources_get_input_schema() {
  return build_input_schema(kResourcesGet, "Get one current-session resource by id or exact reference.");
}

}  // namespace zarvo
