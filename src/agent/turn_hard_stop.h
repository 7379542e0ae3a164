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
// Counted tool rounds a chat turn may make (a turn can be given fewer); from
// then on every request carries the budget notice and offers no tools.
inline constexpr unsigned kToolRoundBudget = 100;
inline constexpr const char* kToolRoundBudgetNotice =
    "你已经用完本次会话允许的工具轮次预算。不要继续调用工具；基于已有上下文和工具结果直接完成最终答复，如果仍有缺口，请明确指出缺口。";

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
