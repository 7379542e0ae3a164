// Inputs of the CLI runtime actions: finding, inspecting, installing, running
// and verifying command-line tools, and answering escalation requests. The
// schemas only describe; the runtime confines paths and approvals itself.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr std::string_view kExecutionModes[] = {"managed", "host_compatible", "unrestricted"};
constexpr std::string_view kEnvironmentScopes[] = {"app-global", "workspace-local", "task-ephemeral"};
constexpr std::string_view kInstallMethods[] = {"manual", "npm", "pnpm", "python", "uv", "cargo", "go", "binary"};
constexpr std::string_view kApprovalScopes[] = {"once", "session", "always"};

// Lineage keys tie a call to the session, task or runtime that made it.
constexpr SchemaRow kLineageSession = string_row("sessionId", "Optional session id for lineage.");
constexpr SchemaRow kLineageTask = string_row("taskId", "Optional task id for lineage.");
constexpr SchemaRow kLineageRuntime = string_row("runtimeId", "Optional runtime id for lineage.");

constexpr std::string_view kExactExecutableAlias = "Compatibility alias for the exact command/executable to inspect.";
constexpr std::string_view kDiagnoseAlias = "Compatibility alias for the command/executable to diagnose.";
constexpr std::string_view kExecutionId = "CLI execution id.";
constexpr std::string_view kEscalationId = "Escalation request id.";

constexpr SchemaRow kDetect[] = {
    array_row("commands", kStringItem),
    kLineageSession,
    kLineageTask,
};

constexpr SchemaRow kDiscover[] = {
    string_row("query", "Optional CLI name substring to search in PATH."),
    integer_row("limit", "Maximum number of discovered commands to return.", 1, 500),
    kLineageSession,
    kLineageTask,
};

constexpr SchemaRow kInspect[] = {
    string_row("toolId", "CLI tool id or exact executable name to inspect."),
    string_row("id",
               "Compatibility alias for toolId or command. Preserve the exact user-provided executable, for example "
               "lark-cli; do not shorten it to lark."),
    string_row("command", "Exact command/executable to inspect. Preserve hyphenated names such as lark-cli."),
    string_row("executable", kExactExecutableAlias),
    string_row("name", kExactExecutableAlias),
};

constexpr SchemaRow kDiagnose[] = {
    required_row(string_row("command", "CLI executable name to diagnose.")),
    string_row("id", kDiagnoseAlias),
    string_row("name", kDiagnoseAlias),
    string_row("executable", kDiagnoseAlias),
    string_row("environmentId", "Optional target CLI environment id."),
    string_row("cwd", "Optional working directory for the diagnostic plan."),
    described_row("executionMode", cli_execution_mode_schema, "Execution safety mode. Defaults to host_compatible."),
};

constexpr SchemaRow kEnvironmentCreate[] = {
    required_row(enum_row("scope", kEnvironmentScopes)),
    string_row("workspaceRoot", "Workspace root for workspace-local scope."),
    string_row("taskId", "Task id for task-ephemeral scope."),
};

constexpr SchemaRow kInstall[] = {
    string_row("environmentId", "Optional target CLI environment id. Defaults to app-global when omitted."),
    required_row(enum_row("installMethod", kInstallMethods)),
    required_row(
        string_row("spec", "Install spec passed to the package manager, for example a package name or binary URL.")),
    string_row("toolName", "Expected exact executable name after installation, for example lark-cli."),
    described_row("executionMode", cli_execution_mode_schema,
                  "Execution safety mode for the installer command. Defaults to host_compatible."),
    kLineageSession,
    kLineageTask,
    kLineageRuntime,
};

constexpr SchemaRow kExecute[] = {
    string_row("environmentId", "Target CLI environment id."),
    string_row("toolId", "Optional tool id or executable name."),
    required_row(array_row("argv", kStringItem)),
    string_row("cwd", "Working directory for the command."),
    kLineageSession,
    kLineageTask,
    kLineageRuntime,
    described_row("executionMode", cli_execution_mode_schema,
                  "Execution safety mode. Use unrestricted only after explicit user approval."),
    boolean_row("usePty", "Whether to request PTY execution."),
    integer_row("maxChars", "Maximum stdout/stderr characters to include in the immediate response.", 0, 100000),
    array_row("verificationRules", kOpenObjectItem),
    object_row("env", {}, ExtraKeys::Strings),
};

constexpr SchemaRow kExecutionGet[] = {
    string_row("executionId", kExecutionId),
    string_row("id", "Compatibility alias for executionId."),
    integer_row("maxChars", "Maximum stdout/stderr characters to include from each output stream.", 0, 100000),
};

constexpr SchemaRow kVerify[] = {
    required_row(string_row("executionId", kExecutionId)),
    required_row(array_row("rules", kOpenObjectItem)),
};

constexpr SchemaRow kEscalationApprove[] = {
    required_row(string_row("escalationId", kEscalationId)),
    required_row(enum_row("scope", kApprovalScopes)),
};

constexpr SchemaRow kEscalationDeny[] = {
    required_row(string_row("escalationId", kEscalationId)),
    string_row("reason", "Optional denial reason."),
};

}  // namespace

Json cli_execution_mode_schema(std::string_view description) { return build_enum_schema(kExecutionModes, description); }

Json cli_runtime_detect_input_schema() { return build_input_schema(kDetect); }
Json cli_runtime_discover_input_schema() { return build_input_schema(kDiscover); }
Json cli_runtime_inspect_input_schema() { return build_input_schema(kInspect); }
Json cli_runtime_diagnose_input_schema() { return build_input_schema(kDiagnose); }
Json cli_runtime_environment_create_input_schema() { return build_input_schema(kEnvironmentCreate); }
Json cli_runtime_install_input_schema() { return build_input_schema(kInstall); }
Json cli_runtime_execute_input_schema() { return build_input_schema(kExecute); }
Json cli_runtime_execution_get_input_schema() { return build_input_schema(kExecutionGet); }
Json cli_runtime_verify_input_schema() { return build_input_schema(kVerify); }
Json cli_runtime_escalation_approve_input_schema() { return build_input_schema(kEscalationApprove); }
Json cli_runtime_escalation_deny_input_schema() { return build_input_schema(kEscalationDeny); }

}  // namespace zarvo
