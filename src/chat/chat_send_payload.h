// The payload of a chat send ("chat:send-message"), read leniently: a member
// that is missing, null or of another type counts as not given, texts are
// taken trimmed and only when not blank.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

struct ChatSendPayload {
  std::string message;
  std::optional<std::string> display_content;  // the message when not given
  std::optional<std::string> session_id;       // a new session when not given
  bool retry_last_message = false;
  std::vector<Json> knowledge_references;
  std::vector<Json> asset_references;
  std::optional<Json> metadata;  // the request's, with its "outputLanguage"
  Json task_hints;
  std::optional<Json> model_config;

  // Read beside the record by the chat's own readers: the input attachments
  // (`select_input_attachments`: a null "attachment" still counts as one,
  // which the lenient reader would drop) and the member the send mentions
  // (`member_mention_id`).
  std::optional<Json> attachment;
  std::optional<std::string> member_id;

  static constexpr std::string_view record_name = "ChatSendPayload";
  static constexpr bool record_defaults = true;
  template <class Self = ChatSendPayload>
  static constexpr auto record_fields() {
    return std::tuple{field("message", &Self::message),
                      field("displayContent", &Self::display_content),
                      field("sessionId", &Self::session_id),
                      field("retryLastMessage", &Self::retry_last_message),
                      field("knowledgeReferences", &Self::knowledge_references),
                      field("assetReferences", &Self::asset_references),
                      field("metadata", &Self::metadata),
                      field("taskHints", &Self::task_hints),
                      field("modelConfig", &Self::model_config)};
  }
};

ChatSendPayload read_chat_send_payload(const Json& payload);

}  // namespace zarvo
