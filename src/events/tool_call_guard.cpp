// The repeated tool-call guard.
#include "events/tool_call_guard.h"

namespace zarvo {

std::string tool_outcome_signature(const std::vector<InteractiveToolOutcomeDigest>& digests) {
  std::string out;
  Codec<std::vector<InteractiveToolOutcomeDigest>>::write_compact(out, digests);
  return out;
}

std::optional<std::string> guard_repeated_tool_calls(RepeatedToolCallGuardState& state,
                                                     const std::vector<InteractiveToolOutcomeDigest>& digests) {
  if (digests.empty()) {
    state.last_signature.reset();
    return std::nullopt;
  }
  std::string signature = tool_outcome_signature(digests);
  bool repeat = state.last_signature && *state.last_signature == signature;
  state.last_signature = std::move(signature);
  if (!repeat) return std::nullopt;
  state.pending_notice = kRepeatedToolCallNotice;
  return std::string(kRepeatedToolCallNotice);
}

}  // namespace zarvo
