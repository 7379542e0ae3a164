// Writing a refusal: keys sorted, compact, through the system's JSON writer
// (which cannot fail, so no second, hand-formatted shape is needed).
#include "tools/router/tool_refusal.h"

namespace zarvo {

std::string tool_refusal_text(const ToolRefusal& refusal, const std::string& plan_fingerprint) {
  Json details = refusal.details.is_object() ? refusal.details : Json::object();
  details["toolPlanFingerprint"] = plan_fingerprint;
  Json text{
      {"ok", false},
      {"error",
       {{"code", refusal.code}, {"message", refusal.message}, {"retryable", refusal.retryable}, {"details", details}}},
  };
  if (refusal.tool) text["tool"] = *refusal.tool;
  if (refusal.action) text["action"] = *refusal.action;
  return json_compact_text(text);
}

Error tool_refusal_error(const ToolRefusal& refusal, const std::string& plan_fingerprint) {
  return make_error(tool_refusal_text(refusal, plan_fingerprint), ErrorKind::Refused);
}

}  // namespace zarvo
