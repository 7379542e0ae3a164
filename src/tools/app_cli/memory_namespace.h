// The memory namespace of the command tool: each verb one "memory:" channel,
// whose answer is the command's result.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// The payload of search and recall: the payload's members, "query" set from
// the option "query" or "q", else the payload's text, else the positional
// words joined by spaces, then every option laid over it by its own name.
Json memory_query_payload(const ParsedCliOptions& options, const Json& payload);

Result<Json> app_cli_memory_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                   const Json& payload);

}  // namespace zarvo
