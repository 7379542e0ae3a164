// Inputs of the resource table's actions: workspace listing, reading,
// directory creation, writing and search, and knowledge listing, reading (and
// attaching) and search. Workspace paths are workspace-relative; knowledge
// paths are relative to the resolved knowledge source.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr SchemaRow kWorkspaceList[] = {
    required_row(string_row("path", "Workspace-relative directory path to inspect.")),
    integer_row("limit", "Maximum entries to list.", 1, 200),
};

constexpr SchemaRow kMaxChars = integer_row("maxChars", "Maximum response characters.", 200, 20000);

constexpr SchemaRow kWorkspaceRead[] = {
    required_row(string_row("path", "Workspace-relative file path to read.")),
    kMaxChars,
};

constexpr SchemaRow kWorkspaceCreateDirectory[] = {
    required_row(
        string_row("path", "Workspace-relative directory path to create. Parent directories are created as needed.")),
};

constexpr SchemaRow kWorkspaceWrite[] = {
    required_row(
        string_row("path", "Workspace-relative file path to write. Parent directories are created as needed.")),
    required_row(string_row("content", "Complete UTF-8 text content to write.")),
};

constexpr SchemaRow kSearchQuery = required_row(string_row("query", "Free-text query to search for."));
constexpr SchemaRow kSnippetChars = integer_row("snippetChars", "Maximum snippet characters per hit.", 80, 800);
constexpr std::string_view kMaxMatches = "Maximum matches to return.";

constexpr SchemaRow kWorkspaceSearch[] = {
    kSearchQuery,
    string_row("path", "Optional workspace-relative directory or file to scope the search."),
    string_row("pattern", "Optional workspace-relative glob pattern."),
    integer_row("limit", kMaxMatches, 1, 400),
    kSnippetChars,
};

// The keys that choose which knowledge to work on, first in every knowledge
// input; only sourceId's wording differs between searching and reading.
constexpr SchemaRow kAdvisorId = string_row("advisorId", "Optional advisor id when not bound by session.");
constexpr SchemaRow kMemberId = string_row(
    "memberId",
    "Optional collaboration member id; when provided, knowledge resolves to that member's bound advisor or document "
    "source.");
constexpr SchemaRow kCollabMemberId = string_row("collabMemberId", "Alias for memberId.");
constexpr SchemaRow kRootPath =
    string_row("rootPath", "Optional registered document source root path when sourceId is not available.");

constexpr SchemaRow kSearchTarget[] = {
    kAdvisorId,
    kMemberId,
    kCollabMemberId,
    string_row("sourceId", "Optional registered document source id to search instead of advisor/shared knowledge."),
    kRootPath,
};

constexpr SchemaRow kReadTarget[] = {
    kAdvisorId,
    kMemberId,
    kCollabMemberId,
    string_row("sourceId", "Optional registered document source id to read instead of advisor/shared knowledge."),
    kRootPath,
};

constexpr SchemaRow kSourcePattern = string_row("pattern", "Optional source-relative glob pattern.");

constexpr SchemaRow kKnowledgeListOwn[] = {
    string_row("path", "Optional source-relative path to list."),
    kSourcePattern,
    integer_row("limit", kMaxMatches, 1, 200),
};
constexpr auto kKnowledgeList = join_rows(kSearchTarget, kKnowledgeListOwn);

constexpr SchemaRow kKnowledgeReadOwn[] = {
    string_row("blockId", "Optional indexed block id returned by knowledge.search."),
    string_row("anchorId", "Optional citation anchor id returned by knowledge.search."),
    string_row("path", "Source-relative file path to read."),
    integer_row("offset", "0-based line offset.", 0, 100000),
    integer_row("limit", "Maximum lines to read.", 1, 400),
    kMaxChars,
    // 20 MiB.
    integer_row("maxBytes", "Maximum media bytes for knowledge.attach.", 1, 20971520),
};
constexpr auto kKnowledgeRead = join_rows(kReadTarget, kKnowledgeReadOwn);

constexpr SchemaRow kKnowledgeSearchOwn[] = {
    string_row("path", "Optional source-relative path to scope the search."),
    kSourcePattern,
    kSearchQuery,
    string_row("retrievalMode", "Optional retrieval mode: `hybrid` (default) or `lexical`."),
    integer_row("limit", kMaxMatches, 1, 100),
    kSnippetChars,
};
constexpr auto kKnowledgeSearch = join_rows(kSearchTarget, kKnowledgeSearchOwn);

}  // namespace

Json workspace_list_input_schema() { return build_input_schema(kWorkspaceList); }
Json workspace_read_input_schema() { return build_input_schema(kWorkspaceRead); }
Json workspace_create_directory_input_schema() { return build_input_schema(kWorkspaceCreateDirectory); }
Json workspace_write_input_schema() { return build_input_schema(kWorkspaceWrite); }
Json workspace_search_input_schema() { return build_input_schema(kWorkspaceSearch); }
Json knowledge_list_input_schema() { return build_input_schema(kKnowledgeList); }
Json knowledge_read_input_schema() { return build_input_schema(kKnowledgeRead); }
Json knowledge_search_input_schema() { return build_input_schema(kKnowledgeSearch); }

}  // namespace zarvo
