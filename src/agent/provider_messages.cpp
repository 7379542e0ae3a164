// Converting the neutral conversation for the OpenAI and Gemini protocols.
#include "agent/provider_messages.h"

#include <utility>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

const std::string* string_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::string text_member(const Json& object, const char* key) {
  const std::string* text = string_member(object, key);
  return text ? *text : std::string();
}

std::string mime_type_of(const Json& attachment) {
  const std::string* mime = string_member(attachment, "mimeType");
  return mime ? *mime : "application/octet-stream";
}

// The base64 data, unchanged, when it is a text that is not blank.
const std::string* attachment_data(const Json& attachment) {
  const std::string* data = string_member(attachment, "base64Data");
  return data && !trim_view(*data).empty() ? data : nullptr;
}

Json parsed_arguments(const Json& function) {
  const std::string* text = string_member(function, "arguments");
  if (!text) return Json::object();
  std::optional<Json> parsed = parse_json_value(*text);
  return parsed ? std::move(*parsed) : Json::object();
}

}  // namespace

Json chat_message_value(const std::string& role, std::string content) {
  return Json{{"content", std::move(content)}, {"role", role}};
}

void push_message_to_both(std::vector<Json>& context, std::vector<Json>& history, Json message) {
  context.push_back(message);
  history.push_back(std::move(message));
}

std::vector<Json> input_attachments_of(const Json& message) {
  if (!message.is_object()) return {};
  auto list = message.find("input_attachments");
  if (list != message.end() && list->is_array() && !list->empty()) return list->get<std::vector<Json>>();
  auto one = message.find("input_attachment");
  if (one != message.end()) return {*one};
  return {};
}

std::optional<Json> openai_chat_message(const Json& message) {
  const std::string* role = string_member(message, "role");
  if (!role) return std::nullopt;
  const std::string content = text_member(message, "content");
  if (*role == "assistant") {
    Json out{{"content", content}, {"role", "assistant"}};
    auto calls = message.find("tool_calls");
    if (calls != message.end() && calls->is_array() && !calls->empty()) out["tool_calls"] = *calls;
    return out;
  }
  if (*role == "user") {
    std::vector<Json> attachments = input_attachments_of(message);
    if (attachments.empty()) return Json{{"content", content}, {"role", "user"}};
    Json parts = Json::array();
    std::string trimmed = trim_text(content);
    if (!trimmed.empty()) parts.push_back(Json{{"text", std::move(trimmed)}, {"type", "text"}});
    for (const Json& attachment : attachments)
      if (const std::string* data = attachment_data(attachment))
        parts.push_back(Json{{"image_url", {{"url", "data:" + mime_type_of(attachment) + ";base64," + *data}}},
                             {"type", "image_url"}});
    return Json{{"content", std::move(parts)}, {"role", "user"}};
  }
  if (*role == "tool")
    return Json{{"content", content}, {"role", "tool"}, {"tool_call_id", text_member(message, "tool_call_id")}};
  return std::nullopt;
}

std::optional<Json> gemini_content_from_message(const Json& message) {
  const std::string* role = string_member(message, "role");
  if (!role) return std::nullopt;
  const std::string trimmed = trim_text(text_member(message, "content"));
  if (*role == "assistant" || *role == "user") {
    Json parts = Json::array();
    if (!trimmed.empty()) parts.push_back(Json{{"text", trimmed}});
    if (*role == "assistant") {
      auto calls = message.find("tool_calls");
      if (calls != message.end() && calls->is_array())
        for (const Json& call : *calls) {
          Json function = Json::object();
          if (call.is_object() && call.contains("function")) function = call.at("function");
          parts.push_back(Json{{"functionCall",
                                {{"args", parsed_arguments(function)},
                                 {"id", text_member(call, "id")},
                                 {"name", text_member(function, "name")}}}});
        }
    } else {
      for (const Json& attachment : input_attachments_of(message))
        if (const std::string* data = attachment_data(attachment))
          parts.push_back(Json{{"inlineData", {{"data", *data}, {"mimeType", mime_type_of(attachment)}}}});
    }
    if (parts.empty()) return std::nullopt;
    return Json{{"parts", std::move(parts)}, {"role", *role == "assistant" ? "model" : "user"}};
  }
  if (*role == "tool") {
    const std::string* name = string_member(message, "tool_name");
    auto success = message.find("success");
    const bool failed = success != message.end() && success->is_boolean() && !success->get<bool>();
    Json response{{failed ? "error" : "result", text_member(message, "content")}};
    return Json{{"parts", Json::array({Json{{"functionResponse",
                                             {{"id", text_member(message, "tool_call_id")},
                                              {"name", name ? *name : "tool"},
                                              {"response", std::move(response)}}}}})},
                {"role", "user"}};
  }
  return std::nullopt;
}

std::optional<ModelToolCall> anthropic_tool_call_from_block(size_t number, const AnthropicToolUseBlock& block,
                                                            const std::optional<std::string>& session_id,
                                                            const std::string& runtime_mode) {
  if (trim_view(block.name).empty()) return std::nullopt;
  std::optional<Json> parsed = parse_json_value(trim_view(block.input_json));
  std::string id = trim_view(block.id).empty()
                       ? "call-" + session_id.value_or(runtime_mode) + "-" + std::to_string(number + 1)
                       : block.id;
  return ModelToolCall{std::move(id), block.name, parsed ? std::move(*parsed) : Json::object()};
}

}  // namespace zarvo
