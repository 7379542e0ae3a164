// The end every turn loop shares when the model keeps calling tools after a
// request that offered none (the tool-round budget is spent, or the
// repeated-call notice was sent): those calls are never run, so a model that
// loops cannot keep a turn alive, and the answer is final.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"
#include "events/runtime_payloads.h"

namespace zarvo {

struct AppState;

inline constexpr const char* kEmptyFinalResponseError = "interactive runtime returned an empty final response";

// True when the calls of this answer must be dropped unrun.
bool tool_calls_must_stop(bool tools_offered, std::size_t call_count);

// Logs how many calls were dropped for the turn (label: the session id, or
// the runtime mode without a session); emits and stores nothing.
void log_dropped_tool_calls(const AppState& state, const std::string& label, std::size_t call_count);

// The reply of a final answer: its text when not blank, else the closing
// note of the last tool round, else the empty-response error.
Result<std::string> final_reply_or_closing_note(const std::string& content,
                                                const std::vector<InteractiveToolOutcomeDigest>& last_round);

}  // namespace zarvo
