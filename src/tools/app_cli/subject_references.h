// The subjects a generation command names, by ids (which win) or by a
// search query, fetched through the subject channels: their reference
// images and voice samples go into the request.
#pragma once

#include <cstddef>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// At most `limit` subject objects as the channels answer them; the first
// failing channel's text otherwise.
Result<std::vector<Json>> resolve_subject_references(const InteractiveToolContext& ctx, const ParsedCliOptions& options,
                                                     const Json& payload, size_t limit);

}  // namespace zarvo
