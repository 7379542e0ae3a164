// A turn's conversation in its one neutral form (OpenAI chat objects) and
// the conversions each provider protocol needs just before a request. None
// of these fails: a message a protocol cannot express is left out (none).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "agent/tool_call_messages.h"
#include "json/json_write.h"

namespace zarvo {

// {role, content}.
Json chat_message_value(const std::string& role, std::string content);
// A copy into the context list, the message itself into the history list.
void push_message_to_both(std::vector<Json>& context, std::vector<Json>& history, Json message);
// "input_attachments" when a non-empty list, else "input_attachment" as one
// element when the key is there, else nothing.
std::vector<Json> input_attachments_of(const Json& message);

// The OpenAI chat form; only the members that protocol knows are sent, as
// strict providers refuse unknown ones.
std::optional<Json> openai_chat_message(const Json& message);
// One Gemini "contents" entry.
std::optional<Json> gemini_content_from_message(const Json& message);

// A tool-use block of a streamed Anthropic reply.
struct AnthropicToolUseBlock {
  std::string id;
  std::string name;
  std::string input_json;
};
// The block's call; a block without an id gets "call-<session or mode>-<number + 1>".
std::optional<ModelToolCall> anthropic_tool_call_from_block(size_t number, const AnthropicToolUseBlock& block,
                                                            const std::optional<std::string>& session_id,
                                                            const std::string& runtime_mode);

}  // namespace zarvo
