// Single answers from the model of a runtime mode, without tools, history or
// streaming: plain text, or an answer asked for in JSON (left unparsed).
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// `config`'s "runtimeMode" (or "runtime_mode") selects the route; none: chat.
Result<std::string> complete_text_for_mode(const Json& settings, const std::optional<Json>& config,
                                           const std::string& prompt);
Result<std::string> complete_json_for_mode(const Json& settings, const std::optional<Json>& config,
                                           const std::string& system_text, const std::string& user_text,
                                           bool json_answer);

}  // namespace zarvo
