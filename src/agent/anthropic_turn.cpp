// Anthropic messages requests and their streamed events.
#include "agent/anthropic_turn.h"

#include "agent/anthropic_chat_message.h"
#include "agent/protocol_tool_definitions.h"
#include "agent/provider_messages.h"
#include "helpers/json_members.h"
#include "http_utils/http_helpers.h"
#include "json/json_parse.h"

namespace zarvo {

namespace {

struct StreamBlock {
  std::string id;
  std::string name;
  std::string start_input;
  std::string fragments;
  bool has_fragment = false;
};

std::string text_member(const Json& value, const char* key) {
  const Json* m = find_member(value, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

class AnthropicStream final : public CurlTurnStream {
 public:
  AnthropicStream(StreamedTextPieces& pieces, std::optional<std::string> session_id, std::string runtime_mode)
      : pieces_(pieces), session_id_(std::move(session_id)), runtime_mode_(std::move(runtime_mode)) {}

  Result<bool> take_event(const std::string& event_text) override {
    auto parsed = parse_bounded_json(event_text);
    if (!parsed.ok()) return Error{"Invalid Anthropic SSE JSON: " + parsed.error()};
    const Json& event = *parsed;
    std::string type = text_member(event, "type");
    if (type == "message_stop") return true;
    if (type == "content_block_start") {
      const Json* block = find_member(event, "content_block");
      if (!block || text_member(*block, "type") != "tool_use") return false;
      ZARVO_TRY_ASSIGN(size_t position, block_position(event, blocks_.size()));
      StreamBlock& entry = blocks_[position];
      entry.id = text_member(*block, "id");
      entry.name = text_member(*block, "name");
      if (const Json* input = find_member(*block, "input")) entry.start_input = json_compact_text(*input);
      tool_use_ = true;
      return false;
    }
    if (type == "content_block_delta") {
      const Json* delta = find_member(event, "delta");
      std::string delta_type = delta ? text_member(*delta, "type") : std::string();
      if (delta_type == "input_json_delta") {
        ZARVO_TRY_ASSIGN(size_t position, block_position(event, 0));
        blocks_[position].fragments += text_member(*delta, "partial_json");
        blocks_[position].has_fragment = true;
        tool_use_ = true;
      } else if (delta_type == "text_delta") {
        pieces_.add(text_member(*delta, "text"), tool_use_);
      }
    }
    return false;
  }

  CurlTurnResponse response(const std::string&) override {
    CurlTurnResponse out{pieces_.text(), {}};
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const StreamBlock& b = blocks_[i];
      AnthropicToolUseBlock block{b.id, b.name, b.has_fragment ? b.fragments : b.start_input};
      if (auto call = anthropic_tool_call_from_block(i, block, session_id_, runtime_mode_))
        out.calls.push_back(std::move(*call));
    }
    return out;
  }

 private:
  // The event's "index" when an unsigned integer, else `fallback`; the list
  // grows to hold it.
  Result<size_t> block_position(const Json& event, size_t fallback) {
    const Json* index = find_member(event, "index");
    uint64_t position = index && index->is_number_unsigned() ? index->get<uint64_t>() : fallback;
    if (position > kAnthropicMaxBlockIndex)
      return Error{"Invalid Anthropic SSE content block index: " + std::to_string(position)};
    if (blocks_.size() <= position) blocks_.resize(position + 1);
    return static_cast<size_t>(position);
  }

  StreamedTextPieces& pieces_;
  std::optional<std::string> session_id_;
  std::string runtime_mode_;
  std::vector<StreamBlock> blocks_;
  bool tool_use_ = false;
};

}  // namespace

StreamingCurlRequest anthropic_turn_request(const TurnLoopRequest& turn, const CurlTurnRound& round) {
  bool wander = turn.runtime_mode == "wander";
  Json messages = Json::array();
  for (const Json& message : round.messages)
    if (auto converted = anthropic_message_from_chat_message(message)) messages.push_back(std::move(*converted));
  Json body{{"model", turn.settings.model},
            {"system", round.system_prompt},
            {"messages", std::move(messages)},
            {"max_tokens", wander ? 900 : 2048},
            {"stream", true}};
  std::vector<Json> tools = anthropic_tool_definition(round.tools);
  if (!tools.empty()) {
    body["tools"] = Json(std::move(tools));
    if (round.force_tool_use) body["tool_choice"] = Json{{"type", "any"}};
  }
  StreamingCurlRequest request;
  request.url = normalize_anthropic_base_url(turn.settings.base_url) + "/messages";
  request.extra_headers = {"x-api-key: " + turn.settings.api_key.value_or(""), "anthropic-version: 2023-06-01"};
  request.body = std::move(body);
  request.session_id = turn_session_id(turn);
  request.runtime_mode = turn.runtime_mode;
  request.model = turn.settings.model;
  return request;
}

std::unique_ptr<CurlTurnStream> anthropic_turn_stream(StreamedTextPieces& pieces,
                                                      const std::optional<std::string>& session_id,
                                                      const std::string& runtime_mode) {
  return std::make_unique<AnthropicStream>(pieces, session_id, runtime_mode);
}

Result<std::string> run_anthropic_curl_turn(const TurnLoopRequest& request) {
  CurlTurnProtocol protocol;
  protocol.word = "anthropic";
  protocol.timing_scope = "anthropic-runtime";
  protocol.request = [&request](const CurlTurnRound& round) { return anthropic_turn_request(request, round); };
  protocol.stream = [&request](StreamedTextPieces& pieces) {
    return anthropic_turn_stream(pieces, turn_session_id(request), request.runtime_mode);
  };
  return run_streaming_curl_turn(request, protocol);
}

}  // namespace zarvo
