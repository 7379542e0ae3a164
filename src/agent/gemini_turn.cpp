// Gemini streamGenerateContent requests and their streamed chunks.
#include "agent/gemini_turn.h"

#include <set>

#include "agent/protocol_tool_definitions.h"
#include "agent/provider_messages.h"
#include "helpers/flatten_newlines.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "logging/host_log.h"
#include "official_support/gemini_endpoint.h"

namespace zarvo {

namespace {

constexpr size_t kSummaryStderrChars = 160;

std::optional<std::string> non_blank_text(const Json* value) {
  if (!value || !value->is_string() || is_blank(value->get_ref<const std::string&>())) return std::nullopt;
  return value->get<std::string>();
}

bool is_terminal_finish_reason(const std::string& reason) {
  return reason == "STOP" || reason == "SAFETY" || reason == "MAX_TOKENS" || reason == "RECITATION";
}

class GeminiStream final : public CurlTurnStream {
 public:
  GeminiStream(const AppState& state, StreamedTextPieces& pieces, std::optional<std::string> session_id,
               std::string runtime_mode)
      : state_(state), pieces_(pieces), session_id_(std::move(session_id)), runtime_mode_(std::move(runtime_mode)) {}

  Result<bool> take_event(const std::string& event_text) override {
    if (event_text == "[DONE]") {
      done_ = true;
      if (!finish_reason_) finish_reason_ = "done";
      return true;
    }
    auto parsed = parse_bounded_json(event_text);
    if (!parsed.ok()) return Error{"Invalid Gemini SSE JSON: " + parsed.error()};
    const Json* candidates = find_member(*parsed, "candidates");
    if (!candidates || !candidates->is_array() || candidates->empty()) return false;
    const Json& candidate = candidates->front();
    std::optional<std::string> chunk_reason;
    if (auto reason = non_blank_text(find_member(candidate, "finishReason"))) {
      chunk_reason = trim_text(*reason);
      finish_reason_ = chunk_reason;
    }
    const Json* content = find_member(candidate, "content");
    const Json* parts = content ? find_member(*content, "parts") : nullptr;
    if (parts && parts->is_array()) {
      for (const Json& part : *parts) take_part(part);
    }
    return chunk_reason && is_terminal_finish_reason(*chunk_reason);
  }

  void end_of_output() override { eof_ = true; }

  CurlTurnResponse response(const std::string& curl_error_output) override {
    log_trace(state_, "[runtime][stream][gemini][" + session_id_.value_or("no-session") +
                          "] terminal_reason=" + finish_reason_.value_or("none") +
                          " done=" + (done_ ? "true" : "false") + " eof=" + (eof_ ? "true" : "false") +
                          " content_chars=" + std::to_string(text_char_count(pieces_.text())) +
                          " tool_calls=" + std::to_string(calls_.size()) +
                          " status_success=true stderr=" + flatten_newlines(curl_error_output, kSummaryStderrChars));
    return CurlTurnResponse{pieces_.text(), calls_};
  }

 private:
  void take_part(const Json& part) {
    const Json* text = find_member(part, "text");
    if (text && text->is_string()) pieces_.add(text->get<std::string>(), function_call_seen_);
    const Json* call = find_member(part, "functionCall");
    if (!call) return;
    function_call_seen_ = true;
    const Json* name = find_member(*call, "name");
    if (!non_blank_text(name)) return;
    std::string id =
        non_blank_text(find_member(*call, "id"))
            .value_or("call-" + session_id_.value_or(runtime_mode_) + "-" + std::to_string(calls_.size() + 1));
    if (!ids_.insert(id).second) return;
    const Json* args = find_member(*call, "args");
    calls_.push_back(ModelToolCall{std::move(id), name->get<std::string>(), args ? *args : Json::object()});
  }

  const AppState& state_;
  StreamedTextPieces& pieces_;
  std::optional<std::string> session_id_;
  std::string runtime_mode_;
  std::vector<ModelToolCall> calls_;
  std::set<std::string> ids_;
  std::optional<std::string> finish_reason_;
  bool function_call_seen_ = false;
  bool done_ = false;
  bool eof_ = false;
};

}  // namespace

std::string gemini_stream_url(const ResolvedModelSettings& settings) {
  std::string url =
      gemini_endpoint_url(settings.base_url, "/models/" + settings.model + ":streamGenerateContent", settings.api_key);
  url += url.find('?') == std::string::npos ? "?alt=sse" : "&alt=sse";
  return url;
}

StreamingCurlRequest gemini_turn_request(const TurnLoopRequest& turn, const CurlTurnRound& round) {
  Json contents = Json::array();
  for (const Json& message : round.messages)
    if (auto converted = gemini_content_from_message(message)) contents.push_back(std::move(*converted));
  Json body{{"system_instruction", {{"parts", Json::array({{{"text", round.system_prompt}}})}}},
            {"contents", std::move(contents)}};
  std::vector<Json> declarations = gemini_function_declaration(round.tools);
  if (!declarations.empty()) {
    body["tools"] = Json::array({{{"functionDeclarations", Json(std::move(declarations))}}});
    if (round.force_tool_use) body["toolConfig"] = Json{{"functionCallingConfig", {{"mode", "ANY"}}}};
  }
  StreamingCurlRequest request;
  request.url = gemini_stream_url(turn.settings);
  request.body = std::move(body);
  request.session_id = turn_session_id(turn);
  request.runtime_mode = turn.runtime_mode;
  request.model = turn.settings.model;
  return request;
}

std::unique_ptr<CurlTurnStream> gemini_turn_stream(const AppState& state, StreamedTextPieces& pieces,
                                                   const std::optional<std::string>& session_id,
                                                   const std::string& runtime_mode) {
  return std::make_unique<GeminiStream>(state, pieces, session_id, runtime_mode);
}

Result<std::string> run_gemini_curl_turn(const TurnLoopRequest& request) {
  CurlTurnProtocol protocol;
  protocol.word = "gemini";
  protocol.timing_scope = "gemini-runtime";
  protocol.request = [&request](const CurlTurnRound& round) { return gemini_turn_request(request, round); };
  protocol.stream = [&request](StreamedTextPieces& pieces) {
    return gemini_turn_stream(*request.app, pieces, turn_session_id(request), request.runtime_mode);
  };
  return run_streaming_curl_turn(request, protocol);
}

}  // namespace zarvo
