// The input attachment step, not available until the turn loop exists.
#include "agent/llm_input_attachments.h"

namespace zarvo {

Result<LlmInputMessages> build_llm_input_attachments(const std::string&, const Json&, const std::string&,
                                                     const std::string&) {
  return Error{"not available"};
}

std::optional<std::string> attachment_reference_note(const Json&) { return std::nullopt; }

}  // namespace zarvo
