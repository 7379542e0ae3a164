// Reading a chat send's payload.
#include "chat/chat_send_payload.h"

#include "chat/chat_turn_inputs.h"
#include "helpers/request_payload.h"

namespace zarvo {

ChatSendPayload read_chat_send_payload(const Json& payload) {
  ChatSendPayload out = read_lenient_payload<ChatSendPayload>(payload);
  out.attachment = select_input_attachments(payload);
  out.member_id = member_mention_id(payload);
  return out;
}

}  // namespace zarvo
