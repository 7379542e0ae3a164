// Payload readers of the advisor channels.
#include "commands/advisors/advisor_payloads.h"

#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> advisor_payload_text(const Json& payload, const char* key) {
  return first_payload_text(payload, {key});
}

std::string advisor_id_of(const Json& payload) { return first_payload_text(payload, {"advisorId", "id"}).value_or(""); }

std::string payload_string_of(const Json& payload) {
  if (!payload.is_string()) return "";
  return trim_text(payload.get<std::string>());
}

void emit_advisors_changed(const std::string& advisor_id) {
  emit_event("advisors:changed", Json{{"advisorId", advisor_id}});
}

}  // namespace zarvo
