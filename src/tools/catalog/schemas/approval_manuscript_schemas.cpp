// Schemas of the approval request and the manuscript actions: the inputs of
// approval.request, manuscripts.createProject and manuscripts.writeCurrent,
// and the result data all manuscript actions share.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr SchemaRow kApprovalRequest[] = {
    required_row(string_row("title", "Short user-visible approval title.")),
    required_row(string_row("summary", "One-sentence summary of what the agent needs approved.")),
    string_row("body", "Optional detailed approval context, risks, or evidence."),
    string_row("decisionType", "Optional decision type, such as approve_reject, choose_option, or review_changes."),
    string_row("priority", "Optional priority: low, normal, high, or urgent."),
    string_row("riskLevel", "Optional risk level: low, medium, or high."),
    open_object_row("proposedAction", "Structured action metadata to resume or route after decision."),
    array_row("options", kOpenObjectItem, "Optional structured decision options."),
    boolean_row("waitForDecision", "Whether the tool should wait for the user's decision before returning."),
    // Up to six hours.
    integer_row("timeoutMs", "Wait timeout in milliseconds.", 1000, 21600000),
};

constexpr std::string_view kManuscriptKinds[] = {"post", "article"};

constexpr SchemaRow kCreateProject[] = {
    required_row(enum_row("kind", kManuscriptKinds)),
    required_row(string_row("title", "User-visible manuscript title.")),
    string_row("parent", "Optional workspace subdirectory under manuscripts/."),
};

constexpr SchemaRow kWriteCurrent[] = {
    required_row(string_row("content", "Complete manuscript Markdown body.")),
};

constexpr SchemaRow kManuscriptResultData[] = {
    string_row("projectPath"),      string_row("contentPath"),       integer_row("savedBytes", bound(0)),
    integer_row("count", bound(0)), array_row("items", kObjectItem),
};

}  // namespace

Json approval_request_input_schema() {
  return build_input_schema(kApprovalRequest,
                            "Create a generic human approval request and optionally wait for the decision.");
}

Json manuscripts_create_project_input_schema() { return build_input_schema(kCreateProject); }
Json manuscripts_write_current_input_schema() { return build_input_schema(kWriteCurrent); }
Json manuscript_result_schema() { return build_result_schema(kManuscriptResultData); }

}  // namespace zarvo
