// Which of the program's environment variables reach an agent command or an
// MCP server: the base set (PATH as the runtime builds it, HOME, LANG and
// LC_*, TERM, TZ, the runtime's ZARVO_CLI_ENVIRONMENT_ID and _ROOT, and the
// proxy variables when the run may reach the network), the names the user
// listed, and the variables the caller set for the run itself (a request's
// or a server's configured `env`). Everything else of the program's
// environment (tokens, keys, the desktop's sockets) stays behind.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// Whether `name` is of the base set.
bool is_base_passed_variable(std::string_view name, bool network);

// The names of a setting's value: a list of texts, or one text split at
// commas, spaces and line breaks; blanks dropped, each once.
std::vector<std::string> passed_variable_names(const Json& value);

// Drops from `vars` every variable that is not of the base set, not listed
// and not in `own` (the run's own, kept as given); the names dropped, in
// order.
std::vector<std::string> keep_passed_variables(std::map<std::string, std::string>& vars,
                                               const std::vector<std::string>& listed, bool network,
                                               const std::map<std::string, std::string>* own);

}  // namespace zarvo
