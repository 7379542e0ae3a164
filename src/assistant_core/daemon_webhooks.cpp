// Route kinds, checks, text finding, the turn and the Feishu reply of the
// daemon's webhooks.
#include "assistant_core/daemon_webhooks.h"

#include <algorithm>
#include <mutex>

#include "app_state/settings_keys.h"
#include "assistant_core/assistant_state_access.h"
#include "assistant_core/daemon_status_view.h"
#include "assistant_core/daemon_token.h"
#include "chat/assistant_generation_request.h"
#include "chat/chat_generation.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/curl_json.h"
#include "json/json_parse.h"

namespace zarvo {

namespace {

constexpr uint64_t kFeishuCallSeconds = 8;
constexpr std::string_view kDefaultFeishuBaseUrl = "https://open.feishu.cn";

bool endpoint_matches(const Json& channel, std::string_view fallback, const std::string& route_path) {
  return normalize_endpoint_path(json_string_member(channel, "endpointPath"), fallback) == route_path;
}

std::optional<std::string> pointer_text(const Json& payload, const char* pointer) {
  const Json* at = &payload;
  std::string_view rest = pointer;
  while (!rest.empty()) {
    rest.remove_prefix(1);
    size_t slash = rest.find('/');
    std::string key(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (!at->is_object()) return std::nullopt;
    auto it = at->find(key);
    if (it == at->end()) return std::nullopt;
    at = &*it;
  }
  if (!at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

Json failure(const std::string& kind, const std::string& error) {
  return Json{{"error", error}, {"routeKind", kind}, {"success", false}};
}

// The answer's frame around the result of a webhook request.
Json webhook_envelope(const WebhookCall& call, Json result) {
  return Json{{"endpoint", call.request_line},
              {"path", call.raw_target},
              {"result", std::move(result)},
              {"routeKind", call.kind}};
}

// Turns of one kind share one session; they run one after another, in the
// order their requests arrived at the lock.
std::mutex& session_turn_lock(const std::string& kind) {
  static std::mutex feishu, weixin, relay, generic;
  if (kind == "feishu") return feishu;
  if (kind == "weixin") return weixin;
  if (kind == "relay") return relay;
  return generic;
}

// Plain http is for a platform on this machine only: the address names
// 127.0.0.1 itself, with a port at most, never a longer host or a user part
// ("http://127.0.0.1:80@host" goes to that host).
bool is_loopback_http_base(std::string_view base) {
  constexpr std::string_view kLoopback = "http://127.0.0.1";
  if (!base.starts_with(kLoopback)) return false;
  std::string_view rest = base.substr(kLoopback.size());
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.empty()) return true;
  if (rest.front() != ':' || rest.size() == 1) return false;
  rest.remove_prefix(1);
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::string> feishu_base_url(const AppState& state) {
  auto settings = read_app_settings(state);
  if (!settings.ok()) return Error{settings.error()};
  std::string base = trim_text(json_text(*settings, settings_key::kAssistantFeishuBaseUrl));
  if (base.empty()) base = std::string(kDefaultFeishuBaseUrl);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (!base.starts_with("https://") && !is_loopback_http_base(base))
    return Error{std::string(settings_key::kAssistantFeishuBaseUrl) + " must be an https address: " + base};
  return base;
}

std::string feishu_code_error(const Json& answer, const std::string& prefix) {
  auto code = answer.is_object() ? answer.find("code") : answer.end();
  if (!answer.is_object() || code == answer.end() || !code->is_number_integer()) return {};
  if (code->get<int64_t>() == 0) return {};
  std::string message = json_string_member(answer, "msg").value_or("unknown error");
  return prefix + json_compact_text(*code) + ": " + message;
}

Result<Json> deliver_feishu_reply(const AppState& state, const Json& feishu, const Json& payload,
                                  const std::string& reply) {
  auto app_id = json_non_empty_string(feishu, "appId");
  if (!app_id) return Error{"Feishu appId 未配置，无法回消息"};
  auto app_secret = json_non_empty_string(feishu, "appSecret");
  if (!app_secret) return Error{"Feishu appSecret 未配置，无法回消息"};
  auto nonblank = [&](const char* pointer) -> std::optional<std::string> {
    auto text = pointer_text(payload, pointer);
    if (!text || is_blank(*text)) return std::nullopt;
    return text;
  };
  auto chat_id = nonblank("/event/message/chat_id");
  auto open_id = nonblank("/event/sender/sender_id/open_id");
  auto user_id = nonblank("/event/sender/sender_id/user_id");
  bool by_chat = json_bool_member(feishu, "replyUsingChatId").value_or(true);
  std::vector<std::pair<std::string, std::optional<std::string>>> order =
      by_chat ? std::vector<std::pair<std::string, std::optional<std::string>>>{{"chat_id", chat_id},
                                                                                {"open_id", open_id},
                                                                                {"user_id", user_id}}
              : std::vector<std::pair<std::string, std::optional<std::string>>>{{"open_id", open_id},
                                                                                {"user_id", user_id},
                                                                                {"chat_id", chat_id}};
  std::string receive_type, receive_id;
  for (const auto& [type, id] : order) {
    if (id) {
      receive_type = type;
      receive_id = *id;
      break;
    }
  }
  if (receive_type.empty()) return Error{"Feishu 事件里缺少可回复的 receive_id"};
  ZARVO_TRY_ASSIGN(std::string base, feishu_base_url(state));

  CurlJsonRequest token_request;
  token_request.method = "POST";
  token_request.url = base + "/open-apis/auth/v3/tenant_access_token/internal";
  token_request.body = Json{{"app_id", *app_id}, {"app_secret", *app_secret}};
  token_request.timeout_seconds = kFeishuCallSeconds;
  token_request.transport_retry = true;
  ZARVO_TRY_ASSIGN(CurlJsonResponse token_answer, curl_json_request(token_request));
  if (auto error = feishu_code_error(token_answer.body, "Feishu token error "); !error.empty()) return Error{error};
  auto tenant_token = json_non_empty_string(token_answer.body, "tenant_access_token");
  if (!tenant_token) return Error{"Feishu token missing tenant_access_token"};

  CurlJsonRequest send_request;
  send_request.method = "POST";
  send_request.url = base + "/open-apis/im/v1/messages?receive_id_type=" + percent_encode(receive_type);
  send_request.bearer_key = *json_string_member(token_answer.body, "tenant_access_token");
  send_request.body =
      Json{{"content", json_compact_text(Json{{"text", reply}})}, {"msg_type", "text"}, {"receive_id", receive_id}};
  send_request.timeout_seconds = kFeishuCallSeconds;
  send_request.transport_retry = true;
  ZARVO_TRY_ASSIGN(CurlJsonResponse send_answer, curl_json_request(send_request));
  if (auto error = feishu_code_error(send_answer.body, "Feishu send message error "); !error.empty())
    return Error{error};
  Json message_id;
  if (auto id = send_answer.body.is_object() ? send_answer.body.find("data") : send_answer.body.end();
      send_answer.body.is_object() && id != send_answer.body.end() && id->is_object() && id->contains("message_id"))
    message_id = (*id)["message_id"];
  return Json{{"messageId", message_id}, {"receiveId", receive_id}, {"receiveIdType", receive_type}};
}

// The check of the kind's secret that travels in the head; an error text, or
// none when the request may go on.
std::optional<std::string> head_secret_check(const AssistantStateRecord& record, const std::string& kind,
                                             const std::map<std::string, std::string>& headers) {
  auto token_check = [&](const Json& channel, const char* refusal) -> std::optional<std::string> {
    auto stored = json_string_member(channel, "authToken");
    if (!stored || is_blank(*stored)) return std::nullopt;
    if (!daemon_secret_matches(*stored, request_auth_token(headers))) return std::string(refusal);
    return std::nullopt;
  };
  if (kind == "relay") return token_check(record.relay, "Relay auth token mismatch");
  if (kind == "weixin") return token_check(record.weixin, "Weixin auth token mismatch");
  return std::nullopt;
}

// The checks of the kind; an error text, or none when the request may go on.
std::optional<std::string> webhook_check(const AssistantStateRecord& record, const std::string& kind,
                                         const Json& payload, const std::map<std::string, std::string>& headers) {
  if (auto refused = head_secret_check(record, kind, headers)) return refused;
  if (kind == "feishu") {
    if (payload.is_object() && payload.contains("encrypt"))
      return std::string("Feishu 加密事件当前未实现解密，请先关闭 encrypt 或改走明文校验");
    auto stored = json_string_member(record.feishu, "verificationToken");
    if (stored && !is_blank(*stored)) {
      std::string presented = json_string_member(payload, "token").value_or("");
      if (!daemon_secret_matches(*stored, presented)) return std::string("Feishu verification token mismatch");
    }
  }
  return std::nullopt;
}

}  // namespace

std::string webhook_route_kind(const AssistantStateRecord& record, const std::string& route_path) {
  if (json_bool_member(record.feishu, "enabled") == true &&
      endpoint_matches(record.feishu, kFeishuDefaultPath, route_path))
    return "feishu";
  if (json_bool_member(record.weixin, "enabled") == true &&
      endpoint_matches(record.weixin, kWeixinDefaultPath, route_path))
    return "weixin";
  if (json_bool_member(record.relay, "enabled") != false &&
      endpoint_matches(record.relay, kRelayDefaultPath, route_path))
    return "relay";
  return "generic";
}

std::optional<std::string> webhook_own_secret(const AssistantStateRecord& record, const std::string& kind) {
  std::optional<std::string> secret;
  if (kind == "relay") secret = json_string_member(record.relay, "authToken");
  if (kind == "weixin") secret = json_string_member(record.weixin, "authToken");
  if (kind == "feishu") secret = json_string_member(record.feishu, "verificationToken");
  if (!secret || is_blank(*secret)) return std::nullopt;
  return secret;
}

std::string request_auth_token(const std::map<std::string, std::string>& headers) {
  std::string value;
  if (auto it = headers.find("authorization"); it != headers.end()) {
    value = it->second;
  } else if (auto token = headers.find("x-auth-token"); token != headers.end()) {
    value = token->second;
  }
  if (value.size() > 6 && value.starts_with("Bearer ")) value.erase(0, 7);
  return trim_text(value);
}

std::optional<std::string> feishu_message_text(const std::string& raw) {
  std::string trimmed = trim_text(raw);
  if (trimmed.empty()) return std::nullopt;
  auto parsed = parse_bounded_json(trimmed);
  if (!parsed.ok()) return trimmed;
  std::optional<std::string> found;
  if (auto text = json_non_empty_string(*parsed, "text")) {
    found = text;
  } else if (auto content = json_non_empty_string(*parsed, "content")) {
    found = content;
  } else if (parsed->is_string()) {
    found = trim_text(parsed->get<std::string>());
  }
  if (!found || found->empty()) return std::nullopt;
  return found;
}

std::optional<std::string> webhook_message_text(const std::string& kind, const Json& payload) {
  if (auto challenge = json_string_member(payload, "challenge")) return challenge;
  if (kind == "feishu") {
    for (const char* pointer : {"/event/text", "/event/message/content", "/text"}) {
      if (auto raw = pointer_text(payload, pointer)) {
        if (auto text = feishu_message_text(*raw)) return text;
      }
    }
    return std::nullopt;
  }
  std::vector<const char*> keys = kind == "relay"    ? std::vector<const char*>{"text", "message", "prompt"}
                                  : kind == "weixin" ? std::vector<const char*>{"text", "content", "message"}
                                                     : std::vector<const char*>{"text", "message"};
  for (const char* key : keys) {
    if (auto text = json_string_member(payload, key)) {
      std::string trimmed = trim_text(*text);
      if (trimmed.empty()) return std::nullopt;
      return trimmed;
    }
  }
  return std::nullopt;
}

std::optional<Json> webhook_head_refusal(const AssistantStateRecord& record, const WebhookCall& call) {
  auto refused = head_secret_check(record, call.kind, call.headers);
  if (!refused) return std::nullopt;
  return webhook_envelope(call, failure(call.kind, *refused));
}

Json serve_webhook(AppState& state, const WebhookCall& call) {
  const std::string& kind = call.kind;
  auto envelope = [&](Json result) { return webhook_envelope(call, std::move(result)); };
  auto record = read_assistant_state(state);
  if (!record.ok()) return envelope(failure(kind, record.error()));
  auto parsed = parse_bounded_json(call.body);
  Json payload = parsed.ok() ? *parsed : Json::object();
  if (auto refused = webhook_check(*record, kind, payload, call.headers)) return envelope(failure(kind, *refused));
  if (kind == "feishu" && json_string_member(payload, "type") == "url_verification")
    return Json{{"challenge", json_string_member(payload, "challenge").value_or("")}};
  auto text = webhook_message_text(kind, payload);
  if (!text)
    return envelope(
        Json{{"message", "No actionable text found in request body."}, {"routeKind", kind}, {"success", true}});
  std::string session_id = "assistant-session:" + kind;
  std::lock_guard serial(session_turn_lock(kind));
  // A relayed message is not the person at the window: its turn's commands
  // stay confined.
  ChatGenerationRequest request = build_assistant_generation_request(kind, session_id, *text);
  auto turn = run_chat_generation(&state, state, request);
  if (!turn.ok()) return envelope(failure(kind, turn.error()));
  Json delivery;
  if (kind == "feishu") {
    auto delivered = deliver_feishu_reply(state, record->feishu, payload, turn->response);
    if (!delivered.ok()) return envelope(failure(kind, delivered.error()));
    delivery = *delivered;
  }
  emit_daemon_log("assistant daemon completed " + kind + " request");
  return envelope(Json{{"delivery", delivery},
                       {"reply", turn->response},
                       {"routeKind", kind},
                       {"sessionId", turn->session_id},
                       {"success", true}});
}

}  // namespace zarvo
