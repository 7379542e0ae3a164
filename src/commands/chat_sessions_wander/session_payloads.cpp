// Payload readers and the small replies of the chat session channels.
#include "commands/chat_sessions_wander/session_payloads.h"

#include "helpers/json_members.h"

namespace zarvo {

std::string bare_payload_text(const Json& payload) { return json_self_text(payload).value_or(""); }

std::optional<std::string> payload_text(const Json& payload, std::string_view key) {
  return json_non_empty_string(payload, key);
}

std::optional<uint64_t> payload_limit(const Json& payload) {
  const Json* limit = find_member(payload, "limit");
  if (!limit) return std::nullopt;
  if (limit->is_number_unsigned()) return limit->get<uint64_t>();
  if (limit->is_number_integer() && limit->get<int64_t>() >= 0) return static_cast<uint64_t>(limit->get<int64_t>());
  return std::nullopt;
}

Json success_reply() { return Json{{"success", true}}; }

Json refusal_reply(std::string_view error) { return Json{{"success", false}, {"error", error}}; }

}  // namespace zarvo
