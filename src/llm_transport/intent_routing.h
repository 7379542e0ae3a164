// Routing a user request to an intent and an agent role: a rule router over
// the runtime mode and the request's metadata, the card-image phrases, and
// the model's own judgement with the rule route as its fallback.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

const std::vector<std::string>& intent_names();
const std::vector<std::string>& role_ids();

// The trimmed text when it is a known name (exact case); else nothing.
std::optional<std::string> normalize_intent_name(const std::optional<std::string>& text);
std::optional<std::string> normalize_role_id(const std::optional<std::string>& text);
std::vector<std::string> capabilities_for_intent(const std::string& intent);

// Never calls a model; `metadata` counts only when it is an object.
IntentRoute infer_intent_route(const std::string& runtime_mode, const std::string& user_input, const Json* metadata);
// Always answers: the card route, the model's route, or the rule route.
IntentRoute route_request_intent(const Json& settings, const std::string& runtime_mode, const std::string& user_input,
                                 const Json* metadata);
// The model's answer text read as a route, or nothing when unusable.
std::optional<IntentRoute> intent_route_from_answer(const std::string& answer, const IntentRoute& fallback,
                                                    const std::string& user_input);
std::optional<IntentRoute> request_intent_route(const RuntimeTask& task);

}  // namespace zarvo
