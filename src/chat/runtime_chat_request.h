// The chat generation of a routed request (a runtime query, a subagent
// child): the route and its JSON form, the team's result when one ran first,
// and the text the model is sent, which adds one line per team output to the
// user's own text. The user's text alone is what the session stores.
#pragma once

#include <optional>
#include <string>

#include "chat/chat_generation.h"
#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

struct RuntimeChatRequest {
  explicit RuntimeChatRequest(WorkOrigin origin) : generation(origin) {}

  IntentRoute route;
  // The route as JSON (an empty object when it cannot be written).
  Json route_value;
  std::optional<Json> orchestration;
  ChatGenerationRequest generation;
};

// The request of a generation in `session_id` (a new session without one):
// the model gets `user_text`, then "\n\nSubagent orchestration summary:\n"
// and "- <roleId>: <summary>" per output when the result's "outputs" is a
// non-empty array; the stored user message is `user_text`.
RuntimeChatRequest new_runtime_chat_request(const std::optional<std::string>& session_id, const IntentRoute& route,
                                            const std::optional<Json>& orchestration, const std::string& user_text,
                                            const std::optional<Json>& model_config, WorkOrigin origin,
                                            ChatGenerationKind kind = ChatGenerationKind::RuntimeQuery);

struct RuntimeChatRequestEcho {
  std::string reasoning;
  Json route_value;
  std::optional<Json> orchestration;
};
// What a routed request's caller repeats in its own answer.
RuntimeChatRequestEcho runtime_chat_request_echo(const RuntimeChatRequest& request);

}  // namespace zarvo
