// The subjects namespace ("subjects" and "assets" alike): one "subjects:"
// channel per command, and the category a subject's create or update names
// by its name resolved to its id.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_subjects_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                     const Json& payload);

// {"query", "categoryId"} of a search: both always present, the category
// null when nothing names it.
Json subjects_search_payload(const ParsedCliOptions& options, const Json& payload);

}  // namespace zarvo
