// The voice namespace of the command tool: each verb one "voice:" channel,
// its payload the options with the call's payload laid over them and the
// verb's ids, sample path or speech text taken from the options (or the
// positional words). The channel's answer is the command's.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_voice_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                  const Json& payload);

}  // namespace zarvo
