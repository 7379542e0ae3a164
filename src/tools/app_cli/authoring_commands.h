// The two commands of the session's authoring target: writing the text of
// the current manuscript project, and creating a project that becomes the
// session's target (announced to the front end by a runtime checkpoint).
#pragma once

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

inline constexpr const char* kEmptyCurrentManuscriptMessage =
    "manuscripts.writeCurrent requires non-empty content; use Write(path=\"manuscripts://current\", "
    "content=\"完整正文\")";

// The compact error result of a blank write-current.
std::string empty_current_manuscript_refusal();

Result<Json> app_cli_write_current_manuscript(const InteractiveToolContext& ctx, const Json& payload);
Result<Json> app_cli_create_manuscript(const InteractiveToolContext& ctx, const ParsedCliOptions& options,
                                       const Json& payload);

}  // namespace zarvo
