// The user's input of a turn as the messages a model request and the
// session's history carry, with a note per attached file. The turn loop that
// fills these in is not built yet; until then both answer that they are not
// available.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The input as sent to the model, and as kept in the history.
struct LlmInputMessages {
  Json context_message;
  Json history_message;
};

Result<LlmInputMessages> build_llm_input_attachments(const std::string& text, const Json& attachments,
                                                     const std::string& protocol, const std::string& model);
// How the model names an attachment in later tool calls; none for now.
std::optional<std::string> attachment_reference_note(const Json& attachment);

}  // namespace zarvo
