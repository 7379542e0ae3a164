// Stamping tool results and errors with tool, action and fingerprint.
#include "agent_host/tool_result_decoration.h"

#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "json/json_parse.h"

namespace zarvo {

namespace {

bool non_blank(const std::optional<std::string>& text) { return text && !is_blank(*text); }

void stamp(Json& object, const std::string& tool, const std::optional<std::string>& action,
           const std::string& fingerprint) {
  object["tool"] = tool;
  if (non_blank(action)) object["action"] = *action;
  attach_tool_plan_fingerprint(object, fingerprint);
}

}  // namespace

std::optional<std::string> compat_requested_action(const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  auto action = arguments.find("action");
  if (action != arguments.end()) {
    if (auto text = json_trimmed_string(*action)) return text;
  }
  auto compat = arguments.find("__compat");
  if (compat == arguments.end() || !compat->is_object()) return std::nullopt;
  auto translated = compat->find("translatedAction");
  if (translated == compat->end() || !translated->is_string()) return std::nullopt;
  const std::string& text = translated->get_ref<const std::string&>();
  if (is_blank(text)) return std::nullopt;
  return text;
}

void attach_tool_plan_fingerprint(Json& object, const std::string& fingerprint) {
  if (is_blank(fingerprint) || !object.is_object()) return;
  if (!object.contains("meta")) object["meta"] = Json::object();
  Json& meta = object["meta"];
  if (!meta.is_object()) return;
  meta["toolPlanFingerprint"] = fingerprint;
}

Json decorate_tool_success(const std::string& tool, const std::optional<std::string>& action, Json result,
                           const std::string& fingerprint) {
  auto ok = result.is_object() ? result.find("ok") : result.end();
  if (result.is_object() && ok != result.end() && ok->is_boolean() && ok->get<bool>()) {
    stamp(result, tool, action, fingerprint);
    return result;
  }
  Json wrapper = Json::object();
  wrapper["ok"] = true;
  wrapper["data"] = std::move(result);
  stamp(wrapper, tool, action, fingerprint);
  return wrapper;
}

std::string decorate_tool_error(const std::string& tool, const std::optional<std::string>& action,
                                const std::string& error_text, const std::string& fingerprint) {
  if (auto parsed = parse_bounded_json(error_text); parsed.ok() && parsed->is_object()) {
    stamp(*parsed, tool, action, fingerprint);
    return json_pretty_text(*parsed);
  }
  Json object = Json::object();
  object["ok"] = false;
  object["error"] = Json{{"code", "ACTION_FAILED"}, {"message", error_text}, {"retryable", false}};
  stamp(object, tool, action, fingerprint);
  return json_pretty_text(object);
}

}  // namespace zarvo
