// Schemas of the durable memory actions: the inputs of memory.add, search,
// recall, update and archive, and the result data all memory actions share.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

// The stored memory record's fields that adding and updating both take.
constexpr SchemaRow kMemoryRecordFields[] = {
    array_row("tags", kStringItem),
    array_row("entities", kStringItem),
    number_row("confidence", bound(0.0), bound(1.0)),
    string_row("spaceId", "Optional space id."),
    string_row("projectId", "Optional project id."),
    string_row("sessionId", "Optional session id."),
    open_object_row("source"),
};

constexpr SchemaRow kMemoryAddHead[] = {
    required_row(string_row("content", "Memory text to persist.")),
    string_row("type", "Memory type, such as fact, preference, constraint, goal, or project."),
    string_row("scope", "Memory scope, such as user, workspace, project, torvane, advisor, or session."),
    string_row("category", "Backward-compatible alias for scope."),
};
constexpr auto kMemoryAdd = join_rows(kMemoryAddHead, kMemoryRecordFields);

constexpr SchemaRow kMemorySearch[] = {
    required_row(string_row("query", "Free-text search query for durable memory.")),
    integer_row("limit", "Maximum results to return.", 1, 200),
    string_row("scope", "Optional memory scope filter."),
    array_row("scopes", kStringItem),
    array_row("memoryTypes", kStringItem),
    string_row("projectId", "Optional project id filter."),
    string_row("sessionId", "Optional session id filter."),
    boolean_row("includeArchived", "Whether archived memories should be included."),
};

constexpr SchemaRow kMemoryUpdateHead[] = {
    required_row(string_row("id", "Memory id to update.")),
    string_row("content", "Updated memory text."),
    string_row("type", "Updated memory type."),
    string_row("scope", "Updated memory scope."),
};
constexpr SchemaRow kMemoryUpdateTail[] = {
    string_row("reason", "Optional update reason."),
};
constexpr auto kMemoryUpdate = join_rows(kMemoryUpdateHead, kMemoryRecordFields, kMemoryUpdateTail);

constexpr SchemaRow kMemoryArchive[] = {
    required_row(string_row("id", "Memory id to archive.")),
    string_row("reason", "Archive reason."),
};

constexpr SchemaRow kMemoryResultData[] = {
    array_row("items", kObjectItem),
    plain_object_row("item"),
    integer_row("count", bound(0)),
};

}  // namespace

Json memory_add_input_schema() { return build_input_schema(kMemoryAdd); }
Json memory_search_input_schema() { return build_input_schema(kMemorySearch); }
Json memory_recall_input_schema() { return memory_search_input_schema(); }
Json memory_update_input_schema() { return build_input_schema(kMemoryUpdate); }
Json memory_archive_input_schema() { return build_input_schema(kMemoryArchive); }

Json memory_result_schema() { return build_result_schema(kMemoryResultData); }

}  // namespace zarvo
