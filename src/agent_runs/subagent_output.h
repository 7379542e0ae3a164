// The summary of a subagent orchestration's outputs that a runtime query
// appends to its reply.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// Appends "\n\nSubagent orchestration summary:\n" and the lines of the
// result's "outputs" to the reply; the reply is unchanged without outputs.
void append_subagent_summary(std::string& reply, const std::optional<Json>& orchestration_result);

}  // namespace zarvo
