// The generation request of one turn that a message delivered to the
// assistant daemon's webhooks starts.
#pragma once

#include <string>

#include "chat/chat_generation.h"

namespace zarvo {

// The text as the user message in the session, from the assistant daemon,
// with "Assistant daemon handled <kind>" as the completion summary, "助手请求 · <kind>"
// as the label and "Assistant · <kind>" as the session title; no model
// configuration of its own.
ChatGenerationRequest build_assistant_generation_request(const std::string& route_kind, const std::string& session_id,
                                                         const std::string& message);

}  // namespace zarvo
