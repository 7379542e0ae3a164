// Dropping tool calls no request offered, and the reply of a final answer.
#include "agent/turn_hard_stop.h"

#include "agent/turn_message_checks.h"
#include "helpers/text_basics.h"
#include "logging/host_log.h"

namespace zarvo {

bool tool_calls_must_stop(bool tools_offered, std::size_t call_count) { return !tools_offered && call_count > 0; }

void log_dropped_tool_calls(const AppState& state, const std::string& label, std::size_t call_count) {
  log_debug(state, "[runtime][turn][" + label + "] dropped " + std::to_string(call_count) +
                       " tool call(s) of an answer to a request without tools; the answer is final");
}

Result<std::string> final_reply_or_closing_note(const std::string& content,
                                                const std::vector<InteractiveToolOutcomeDigest>& last_round) {
  if (!is_blank(content)) return content;
  if (std::optional<std::string> note = tool_closing_note(last_round)) return *note;
  return Error{kEmptyFinalResponseError};
}

}  // namespace zarvo
