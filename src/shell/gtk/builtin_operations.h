// The shell's built-in operations that this Linux window offers to its page
// once the access table has allowed them: application information, events,
// paths, notifications and the main window's own actions and queries.
#pragma once

#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "core/result.h"
#include "json/json_write.h"
#include "shell/shell_context.h"
#include "shell/shell_services.h"

namespace zarvo {

// Runs on the main loop. A granted operation this shell does not have answers
// "Command <name> is not available in this shell".
Result<Json> run_builtin_operation(const ShellApp& app, GtkWindow* window, const ShellContext& context,
                                   const std::string& operation, const std::optional<Json>& args);

}  // namespace zarvo
