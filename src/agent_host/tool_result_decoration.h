// How a tool call's result or error is stamped before the model sees it:
// the tool's name, the requested action and the session's tool plan
// fingerprint, on the action's own result object or on a wrapper.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// The trimmed non-blank `action`, else the non-blank `__compat.translatedAction`
// as stored, else none.
std::optional<std::string> compat_requested_action(const Json& arguments);

// Adds meta.toolPlanFingerprint unless the fingerprint is blank or `meta` is
// there but not an object.
void attach_tool_plan_fingerprint(Json& object, const std::string& fingerprint);

Json decorate_tool_success(const std::string& tool, const std::optional<std::string>& action, Json result,
                           const std::string& fingerprint);
// The two-space indented JSON text of the stamped error object.
std::string decorate_tool_error(const std::string& tool, const std::optional<std::string>& action,
                                const std::string& error_text, const std::string& fingerprint);

// The three values one call's result is stamped with.
struct ToolDecoration {
  std::string tool;
  std::optional<std::string> action;
  std::string fingerprint;

  Json success(Json result) const { return decorate_tool_success(tool, action, std::move(result), fingerprint); }
  std::string error(const std::string& text) const { return decorate_tool_error(tool, action, text, fingerprint); }
};

}  // namespace zarvo
