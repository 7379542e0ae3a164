// The one shape in which the tool layer refuses a call: compact JSON with
// "ok" false, the tool and action when known, and an error object with a
// stable upper-case code, a message for the model, a retryable flag and
// details that say what the model may use instead.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct ToolRefusal {
  std::string code;
  std::string message;
  bool retryable = false;
  Json details = Json::object();
  std::optional<std::string> tool;
  std::optional<std::string> action;
};

// The refusal's JSON text, its details stamped with the plan fingerprint.
std::string tool_refusal_text(const ToolRefusal& refusal, const std::string& plan_fingerprint);

// The refusal as a refused error value.
Error tool_refusal_error(const ToolRefusal& refusal, const std::string& plan_fingerprint);

}  // namespace zarvo
