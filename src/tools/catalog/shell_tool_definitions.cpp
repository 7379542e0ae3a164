// The definitions of the command tools: shell (one host command through the
// command-line runtime) and bash (read-only inspection).
#include "tools/catalog/tool_definition_rows.h"

namespace zarvo {

namespace {

constexpr SchemaRow kShellProperties[] = {
    required_row(string_row("command",
                            "Single command line parsed into argv. Shell metacharacters such as pipes, redirects, "
                            "&&, $(...), <(...), and globs are not interpreted.")),
    string_row("cwd", "Working directory for the command."),
    string_row("executionId", "Poll a previous async execution by its ID instead of running a new command."),
    integer_row("maxChars", "Maximum output characters.", 200, 40000),
    boolean_row("usePty", "Use PTY for interactive or long-running commands."),
};

constexpr SchemaRow kBashProperties[] = {
    required_row(string_row("command")),
    string_row("cwd"),
    integer_row("maxChars", bound(200), bound(20000)),
};

// The model reads bash's definition without the sentence of bash's ToolSpec
// that sends real CLI work to Operate.
constexpr std::string_view kBashDescription =
    "Read-only shell inspection inside currentSpaceRoot. Supports pwd, ls, find, rg, cat, head, tail, sed, wc, jq, "
    "and read-only git commands.";

constexpr ToolDefinitionRow kShellTools[] = {
    {"shell", {}, kShellProperties},
    {"bash", kBashDescription, kBashProperties},
};

}  // namespace

std::span<const ToolDefinitionRow> shell_tool_definition_rows() { return kShellTools; }

}  // namespace zarvo
