// The provider-independent messages a turn keeps for a round's tool calls and
// their results; each protocol's loop converts them when it sends them.
#pragma once

#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// One tool call as the model asked for it.
struct ModelToolCall {
  std::string id;
  std::string name;
  Json arguments;
};

// {role "assistant", content, tool_calls}.
Json append_assistant_tool_calls_message(std::string content, const std::vector<ModelToolCall>& calls);
// Each call as {function: {arguments: compact JSON text, name}, id, type "function"}.
Json tool_call_message_entries(const std::vector<ModelToolCall>& calls);
// {role "tool", tool_call_id, tool_name, content, success}.
Json append_tool_result_message(const std::string& call_id, const std::string& tool_name, std::string content,
                                bool success);

}  // namespace zarvo
