// The chat generation request of a torvane agent run: the runner's turns and
// the profile synthesis's artifacts share it.
#pragma once

#include <optional>
#include <string>

#include "chat/chat_generation.h"

namespace zarvo {

// Display text "Zarvo 执行 · <source>", completion text "Zarvo completed
// <source>", the title (else "Zarvo"), the kind of an AI run; the prompt is
// stored as a user message only when `store_message` is set; `origin`: who
// started the run.
ChatGenerationRequest build_ai_run_request(const std::string& source, const std::string& session_id,
                                           const std::string& prompt, const std::optional<std::string>& title,
                                           bool store_message, WorkOrigin origin);

}  // namespace zarvo
