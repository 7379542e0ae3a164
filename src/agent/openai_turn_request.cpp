// The OpenAI-protocol round request: body, sending, fallback and reading.
#include "agent/openai_turn_request.h"

#include "agent/provider_messages.h"
#include "agent/stream_breaker.h"
#include "agent/streaming_curl.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "llm_transport/json_request.h"
#include "llm_transport/stream_request.h"
#include "logging/host_log.h"
#include "media_providers/provider_error.h"

namespace zarvo {

namespace {

bool is_wander(const std::string& runtime_mode) { return runtime_mode == "wander"; }

bool tool_choice_accepted(const ProviderQuirks& quirks, const std::string& choice) {
  if (choice == "auto") return quirks.tool_choice_auto;
  if (choice == "required") return quirks.tool_choice_required;
  if (choice == "none") return quirks.tool_choice_none;
  return false;
}

bool reasoning_split_allowed(const ProviderQuirks& quirks) {
  return quirks.family == ProviderFamily::minimax && quirks.thinking_allowed;
}

// OpenAI's own reasoning models get "low" unless the settings name an effort.
std::optional<std::string> default_reasoning_effort(const ResolvedModelSettings& settings) {
  if (text_ascii_lower(trim_view(settings.protocol)) != "openai") return std::nullopt;
  if (text_ascii_lower(trim_view(settings.base_url)).find(kOpenAiPublicApiHost) == std::string::npos)
    return std::nullopt;
  const std::string model = text_ascii_lower(trim_view(settings.model));
  if (model.starts_with("gpt-5")) return "low";
  if (model.size() >= 2 && (model.starts_with("o1") || model.starts_with("o3") || model.starts_with("o4")))
    return "low";
  return std::nullopt;
}

std::vector<ModelToolCall> model_calls(std::vector<OpenAiToolCall> calls) {
  std::vector<ModelToolCall> out;
  out.reserve(calls.size());
  for (OpenAiToolCall& call : calls)
    out.push_back({std::move(call.id), std::move(call.name), std::move(call.arguments)});
  return out;
}

void append_reasoning_piece(std::string& reasoning, const Json& value) {
  if (!value.is_string()) return;
  reasoning += trim_view(value.get_ref<const std::string&>());
}

// A JSON request of the turn stops when its session is asked to stop.
std::function<bool()> turn_cancel_check(const OpenAiTurnSend& send) {
  if (!send.state || !send.session_id) return {};
  return [state = send.state, session_id = send.session_id] { return chat_generation_cancelled(*state, session_id); };
}

bool breaker_counts(const OpenAiTransportError& error) {
  if (error.status && (*error.status == 429 || (*error.status >= 500 && *error.status <= 599))) return true;
  const int kind = static_cast<int>(error.kind);
  return kind < static_cast<int>(TransportFaultKind::status) || error.kind == TransportFaultKind::unknown;
}

Result<OpenAiTurnResponse> json_fallback(const OpenAiTurnSend& send, const OpenAiTransportError& stream_error) {
  const std::string stream_text = transport_error_text(stream_error);
  if (!send.allow_json_fallback || stream_error.kind == TransportFaultKind::status ||
      stream_error.kind == TransportFaultKind::cancelled)
    return transport_failure(stream_error);
  if (breaker_counts(stream_error))
    if (std::optional<std::string> key = stream_breaker_key(send.runtime_mode, send.settings))
      (void)count_stream_failure(*key, now_millis_u128());
  if (send.state)
    log_debug(*send.state, "[runtime][" + send.runtime_mode + "][" + send.session_id.value_or(send.runtime_mode) +
                               "] provider-fallback=openai-json | reason=" + stream_text);
  Json body = send.body;
  body["stream"] = false;
  if (reasoning_split_allowed(send.quirks)) body.erase("reasoning_split");
  if (resolve_thinking_mode(send.quirks, send.runtime_mode, "auto").disable_thinking)
    apply_thinking_params(send.quirks, body);
  auto answer = openai_json_request(
      OpenAiJsonRequest{send.state, send.settings, std::move(body), 90, true, send.hooks, turn_cancel_check(send)});
  if (auto* failure = std::get_if<OpenAiTransportError>(&answer))
    return Error{stream_text + "; provider fallback failed: " + failure->message};
  ZARVO_TRY_ASSIGN(OpenAiTurnResponse response, parse_openai_turn_response(std::get<Json>(answer)));
  if (is_blank(response.content) && response.tool_calls.empty())
    return provider_failure(provider_error("empty_response", true, kEmptyFallbackResponse));
  response.fallback_used = true;
  return response;
}

}  // namespace

Json build_openai_turn_body(const ResolvedModelSettings& settings, const ProviderQuirks& quirks,
                            const OpenAiRoundOptions& options, const std::vector<Json>& messages) {
  Json wire = Json::array();
  wire.push_back(Json{{"content", options.system_prompt}, {"role", "system"}});
  for (const Json& message : messages)
    if (std::optional<Json> converted = openai_chat_message(message)) wire.push_back(std::move(*converted));
  Json body{{"messages", std::move(wire)}, {"model", settings.model}, {"stream", options.stream}};
  if (settings.reasoning_effort) {
    body["reasoning_effort"] = *settings.reasoning_effort;
  } else if (std::optional<std::string> effort = default_reasoning_effort(settings)) {
    body["reasoning_effort"] = *effort;
  }
  if (tool_choice_accepted(quirks, options.tool_choice)) body["tool_choice"] = options.tool_choice;
  // An empty list is left out: providers refuse "tools": [].
  if (options.tools && !(options.tools->is_array() && options.tools->empty())) body["tools"] = *options.tools;
  if (options.thinking_disabled) {
    apply_thinking_params(quirks, body);
  } else if (reasoning_split_allowed(quirks) && !is_wander(options.runtime_mode)) {
    body["reasoning_split"] = true;
  }
  if (is_wander(options.runtime_mode)) {
    body["temperature"] = 0.4;
    body["max_tokens"] = 900;
  }
  return body;
}

std::optional<ModelToolCall> parse_openai_tool_call(const Json& element) {
  if (!element.is_object() || !element.contains("id") || !element["id"].is_string()) return std::nullopt;
  auto function = element.find("function");
  if (function == element.end() || !function->is_object() || !function->contains("name") ||
      !(*function)["name"].is_string())
    return std::nullopt;
  Json arguments = Json::object();
  if (auto it = function->find("arguments"); it != function->end()) {
    if (it->is_string()) {
      arguments = parse_json_value(it->get_ref<const std::string&>()).value_or(Json::object());
    } else {
      arguments = *it;
    }
  }
  return ModelToolCall{element["id"].get<std::string>(), (*function)["name"].get<std::string>(), std::move(arguments)};
}

Result<OpenAiTurnResponse> parse_openai_turn_response(const Json& answer) {
  if (!answer.is_object() || !answer.contains("choices") || !answer["choices"].is_array() || answer["choices"].empty())
    return Error{"interactive runtime returned no choices"};
  const Json& choice = answer["choices"][0];
  if (!choice.is_object() || !choice.contains("message")) return Error{"interactive runtime returned no message"};
  const Json& message = choice["message"];
  OpenAiTurnResponse response;
  if (message.is_object() && message.contains("content") && message["content"].is_string())
    response.content = message["content"].get<std::string>();
  if (message.is_object()) {
    if (message.contains("reasoning_content")) append_reasoning_piece(response.reasoning, message["reasoning_content"]);
    if (message.contains("reasoning")) append_reasoning_piece(response.reasoning, message["reasoning"]);
    if (message.contains("reasoning_details") && message["reasoning_details"].is_array())
      for (const Json& detail : message["reasoning_details"]) {
        if (!detail.is_object()) continue;
        if (detail.contains("text")) {
          append_reasoning_piece(response.reasoning, detail["text"]);
        } else if (detail.contains("content")) {
          append_reasoning_piece(response.reasoning, detail["content"]);
        }
      }
    if (message.contains("tool_calls") && message["tool_calls"].is_array())
      for (const Json& element : message["tool_calls"])
        if (std::optional<ModelToolCall> call = parse_openai_tool_call(element))
          response.tool_calls.push_back(std::move(*call));
  }
  return response;
}

Result<OpenAiTurnResponse> send_openai_turn_request(const OpenAiTurnSend& send) {
  const bool stream =
      send.body.contains("stream") && send.body["stream"].is_boolean() && send.body["stream"].get<bool>();
  if (!stream) {
    auto answer = openai_json_request(OpenAiJsonRequest{send.state, send.settings, send.body, std::nullopt, true,
                                                        send.hooks, turn_cancel_check(send)});
    if (auto* failure = std::get_if<OpenAiTransportError>(&answer)) return transport_failure(*failure);
    return parse_openai_turn_response(std::get<Json>(answer));
  }
  auto streamed = openai_stream_request(OpenAiStreamRequest{send.state, send.session_id, send.runtime_mode,
                                                            send.settings, send.body, std::nullopt, true, send.hooks});
  if (auto* failure = std::get_if<OpenAiTransportError>(&streamed)) return json_fallback(send, *failure);
  if (std::optional<std::string> key = stream_breaker_key(send.runtime_mode, send.settings)) clear_stream_breaker(*key);
  OpenAiStreamOutcome& outcome = std::get<OpenAiStreamOutcome>(streamed);
  OpenAiTurnResponse response;
  response.content = std::move(outcome.content);
  response.tool_calls = model_calls(std::move(outcome.tool_calls));
  return response;
}

}  // namespace zarvo
