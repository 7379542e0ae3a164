// The command tool's two result shapes: the success envelope the model gets
// back from a call, and the error result of a refused or failed one (as its
// pretty JSON text, which the executor hands on as the failed result). Also
// the reader of the first usable text among a payload's members.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// {"action", "compat", "data", "ok": true, "tool": "workflow"}; "compat" only
// when given.
Json app_cli_success_result(const std::string& action, Json data, std::optional<Json> compat);

// The pretty text of {"action", "error": {"code", "details", "message",
// "retryable"}, "ok": false, "tool": "workflow"}: "action" left out when none
// or blank, "details" when none or null.
std::string app_cli_error_result(const std::optional<std::string>& action, std::string_view code,
                                 std::string_view message, bool retryable, const std::optional<Json>& details);

// A copy of the request's "__compat" member when it is an object.
std::optional<Json> operate_compat_block(const Json& request);

// The first of `names` that holds a text not blank after trimming, trimmed;
// none when none does or the value is not an object.
std::optional<std::string> first_string_field(const Json& value, const std::vector<std::string_view>& names);

}  // namespace zarvo
