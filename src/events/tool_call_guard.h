// The repeated tool-call guard: notices when a turn iteration runs exactly the
// same tool calls, with the same results, as the iteration just before it,
// and answers the notice that makes the model stop calling tools.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "events/runtime_payloads.h"

namespace zarvo {

inline constexpr const char* kRepeatedToolCallNotice =
    "你已经重复执行了同样的工具调用且结果没有推进。不要继续调用工具。基于已有结果直接给出最终答复；如果仍有缺口，请明确指出缺口。";

// One per chat turn, owned by the turn loop.
struct RepeatedToolCallGuardState {
  std::optional<std::string> last_signature;
  // Set by the guard; the loop takes it for its next model request.
  std::optional<std::string> pending_notice;
};

// The compact JSON text of an iteration's digests, fields in declared order.
std::string tool_outcome_signature(const std::vector<InteractiveToolOutcomeDigest>& digests);

// Called after each iteration with its digests in execution order; an empty
// list resets the comparison.
std::optional<std::string> guard_repeated_tool_calls(RepeatedToolCallGuardState& state,
                                                     const std::vector<InteractiveToolOutcomeDigest>& digests);

}  // namespace zarvo
