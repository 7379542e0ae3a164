// The usage lines the command tool answers for "help" and for a namespace
// called without a verb: the tool's own summary of its command language.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// {"commands": the namespace's lines, "namespace": the text as asked
// ("root" without one), "success": true}; names compare exactly, and an
// unknown one answers the single line "help".
Json app_cli_help(const std::optional<std::string>& name);

}  // namespace zarvo
