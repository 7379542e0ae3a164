// Chat-completions messages in the Anthropic messages form.
#include "agent/anthropic_chat_message.h"

#include <string>

#include "agent/provider_messages.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

std::string string_or_empty(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json text_block(std::string text) { return Json{{"text", std::move(text)}, {"type", "text"}}; }

Json tool_use_block(const Json& call) {
  const Json function = call.is_object() && call.contains("function") ? call["function"] : Json();
  Json input = Json::object();
  if (function.is_object() && function.contains("arguments") && function["arguments"].is_string())
    if (std::optional<Json> parsed = parse_json_value(function["arguments"].get_ref<const std::string&>()))
      input = std::move(*parsed);
  return Json{{"id", string_or_empty(call, "id")},
              {"input", std::move(input)},
              {"name", string_or_empty(function, "name")},
              {"type", "tool_use"}};
}

Json user_message(const Json& message) {
  std::vector<Json> attachments = input_attachments_of(message);
  if (attachments.empty()) return Json{{"content", string_or_empty(message, "content")}, {"role", "user"}};
  Json blocks = Json::array();
  const std::string text = trim_text(string_or_empty(message, "content"));
  if (!text.empty()) blocks.push_back(text_block(text));
  for (const Json& attachment : attachments) {
    if (!attachment.is_object() || !attachment.contains("base64Data") || !attachment["base64Data"].is_string() ||
        is_blank(attachment["base64Data"].get_ref<const std::string&>()))
      continue;
    const std::string mime = attachment.contains("mimeType") && attachment["mimeType"].is_string()
                                 ? attachment["mimeType"].get<std::string>()
                                 : std::string("application/octet-stream");
    blocks.push_back(Json{{"source", {{"data", attachment["base64Data"]}, {"media_type", mime}, {"type", "base64"}}},
                          {"type", "image"}});
  }
  return Json{{"content", std::move(blocks)}, {"role", "user"}};
}

}  // namespace

std::optional<Json> anthropic_message_from_chat_message(const Json& message) {
  if (!message.is_object() || !message.contains("role") || !message["role"].is_string()) return std::nullopt;
  const std::string& role = message["role"].get_ref<const std::string&>();
  if (role == "user") return user_message(message);
  if (role == "assistant") {
    Json blocks = Json::array();
    const std::string content = string_or_empty(message, "content");
    if (!is_blank(content)) blocks.push_back(text_block(content));
    if (message.contains("tool_calls") && message["tool_calls"].is_array())
      for (const Json& call : message["tool_calls"]) blocks.push_back(tool_use_block(call));
    if (blocks.empty()) return std::nullopt;
    return Json{{"content", std::move(blocks)}, {"role", "assistant"}};
  }
  if (role == "tool") {
    const bool failed =
        message.contains("success") && message["success"].is_boolean() && !message["success"].get<bool>();
    Json block{{"content", string_or_empty(message, "content")},
               {"is_error", failed},
               {"tool_use_id", string_or_empty(message, "tool_call_id")},
               {"type", "tool_result"}};
    return Json{{"content", Json::array({std::move(block)})}, {"role", "user"}};
  }
  return std::nullopt;
}

}  // namespace zarvo
