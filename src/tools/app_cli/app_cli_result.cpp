#include "tools/app_cli/app_cli_result.h"

#include "helpers/text_basics.h"

namespace zarvo {

Json app_cli_success_result(const std::string& action, Json data, std::optional<Json> compat) {
  Json envelope = Json::object();
  envelope["action"] = action;
  if (compat) envelope["compat"] = std::move(*compat);
  envelope["data"] = std::move(data);
  envelope["ok"] = true;
  envelope["tool"] = "workflow";
  return envelope;
}

std::string app_cli_error_result(const std::optional<std::string>& action, std::string_view code,
                                 std::string_view message, bool retryable, const std::optional<Json>& details) {
  Json error = Json::object();
  error["code"] = std::string(code);
  if (details && !details->is_null()) error["details"] = *details;
  error["message"] = std::string(message);
  error["retryable"] = retryable;
  Json result = Json::object();
  if (action && !trim_text(*action).empty()) result["action"] = *action;
  result["error"] = std::move(error);
  result["ok"] = false;
  result["tool"] = "workflow";
  return json_pretty_text(result);
}

std::optional<Json> operate_compat_block(const Json& request) {
  if (!request.is_object()) return std::nullopt;
  auto it = request.find("__compat");
  if (it == request.end() || !it->is_object()) return std::nullopt;
  return *it;
}

std::optional<std::string> first_string_field(const Json& value, const std::vector<std::string_view>& names) {
  if (!value.is_object()) return std::nullopt;
  for (std::string_view name : names) {
    auto it = value.find(std::string(name));
    if (it == value.end() || !it->is_string()) continue;
    std::string text = trim_text(it->get<std::string>());
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

}  // namespace zarvo
