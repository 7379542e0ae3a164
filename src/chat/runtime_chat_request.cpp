// Building a routed generation's request.
#include "chat/runtime_chat_request.h"

#include "records/record.h"
#include "agent_runs/subagent_output.h"

namespace zarvo {

RuntimeChatRequest new_runtime_chat_request(const std::optional<std::string>& session_id, const IntentRoute& route,
                                            const std::optional<Json>& orchestration, const std::string& user_text,
                                            const std::optional<Json>& model_config, WorkOrigin origin,
                                            ChatGenerationKind kind) {
  RuntimeChatRequest request(origin);
  request.route = route;
  request.route_value = record_to_value(route);
  if (!request.route_value.is_object()) request.route_value = Json::object();
  request.orchestration = orchestration;
  std::string message = user_text;
  append_subagent_summary(message, orchestration);
  request.generation.message = std::move(message);
  request.generation.stored_user_text = user_text;
  request.generation.display_content = user_text;
  request.generation.session_id = session_id;
  request.generation.model_config = model_config;
  request.generation.persist_user_message = true;
  request.generation.kind = kind;
  return request;
}

RuntimeChatRequestEcho runtime_chat_request_echo(const RuntimeChatRequest& request) {
  return RuntimeChatRequestEcho{request.route.reasoning, request.route_value, request.orchestration};
}

}  // namespace zarvo
