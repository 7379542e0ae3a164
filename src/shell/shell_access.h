// Which of the shell's built-in operations a page may call. Only the window
// labelled "main", showing the application's own pages, holds a grant; every
// other caller, and every operation outside the grant, is refused.
// Built-in operations are named "plugin:<area>|<operation>", which no program
// window command can be taken for.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

struct ShellAccessTable {
  std::set<std::string, std::less<>> granted;  // qualified names granted to "main"
};

// The main window's grant, resolved.
ShellAccessTable main_window_access_table();

bool is_builtin_operation_name(std::string_view name);

// Ok when the table grants `operation` to the calling window and page;
// otherwise "Command <operation> not allowed by ACL".
Status check_builtin_access(const ShellAccessTable& table, std::string_view window_label, bool own_content,
                            std::string_view operation);

}  // namespace zarvo
