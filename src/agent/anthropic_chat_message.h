// One message of a turn's chat-completions list in the Anthropic messages
// form: user text and image blocks, assistant text and tool-use blocks, tool
// results as user tool-result blocks.
#pragma once

#include <optional>

#include "json/json_write.h"

namespace zarvo {

// None for "system", other roles and messages with nothing to send.
std::optional<Json> anthropic_message_from_chat_message(const Json& message);

}  // namespace zarvo
