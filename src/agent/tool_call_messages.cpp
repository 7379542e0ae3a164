// Tool call and tool result messages of a turn.
#include "agent/tool_call_messages.h"

#include <utility>

namespace zarvo {

Json tool_call_message_entries(const std::vector<ModelToolCall>& calls) {
  Json entries = Json::array();
  for (const ModelToolCall& call : calls) {
    // The writer never fails (text bytes pass through as they are, a number
    // that is not finite is written as null), so there is no unwritable
    // argument value to replace by "{}".
    std::string arguments = json_compact_text(call.arguments);
    entries.push_back(Json{{"function", Json{{"arguments", std::move(arguments)}, {"name", call.name}}},
                           {"id", call.id},
                           {"type", "function"}});
  }
  return entries;
}

Json append_assistant_tool_calls_message(std::string content, const std::vector<ModelToolCall>& calls) {
  return Json{{"content", std::move(content)}, {"role", "assistant"}, {"tool_calls", tool_call_message_entries(calls)}};
}

Json append_tool_result_message(const std::string& call_id, const std::string& tool_name, std::string content,
                                bool success) {
  return Json{{"content", std::move(content)},
              {"role", "tool"},
              {"success", success},
              {"tool_call_id", call_id},
              {"tool_name", tool_name}};
}

}  // namespace zarvo
