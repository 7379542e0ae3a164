// The user's answer to a tool call that waits for consent: reading it from
// the payload (strictly, else leniently), and storing it as a "confirmation"
// tool result of the session the call belongs to.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "events/runtime_payloads.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The strict reading ({callId, confirmed} or [callId, confirmed]); failing
// that, the lenient one: the trimmed callId text or "call-<ms>", and
// confirmed only when it is the JSON true.
RuntimeApprovalResolutionPayload read_confirmation_answer(const Json& payload);

// The texts of an answer: the tool end's output ("用户已确认执行" /
// "用户已取消执行"), and the stored result and summary texts.
std::string confirmation_tool_end_text(bool confirmed);
std::string confirmation_result_text(bool confirmed);
std::string confirmation_summary_text(bool confirmed);

// Appends the answer as a tool result of `session_id` when given, else of the
// most recently updated session ("tool-confirmation" without any); the
// session it went to out.
Result<std::string> record_tool_confirmation(AppState& state, const RuntimeApprovalResolutionPayload& answer,
                                             const std::optional<std::string>& session_id);

}  // namespace zarvo
