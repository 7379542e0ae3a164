// Building the generation request of a webhook turn.
#include "chat/assistant_generation_request.h"

namespace zarvo {

ChatGenerationRequest build_assistant_generation_request(const std::string& route_kind, const std::string& session_id,
                                                         const std::string& message) {
  // A relayed message is not the person at the window.
  ChatGenerationRequest request(WorkOrigin::local_program());
  request.message = message;
  request.display_content = message;
  request.label = "助手请求 · " + route_kind;
  request.session_id = session_id;
  request.summary = "Assistant daemon handled " + route_kind;
  request.title = "Assistant · " + route_kind;
  request.kind = ChatGenerationKind::AssistantDaemon;
  return request;
}

}  // namespace zarvo
