// The WeChat QR-code sign-in's start and poll. No request is sent while the
// store lock is held: the transport's trace lines take it themselves.
#include "commands/official/auth_flow/wechat_sign_in.h"

#include <cstdint>
#include <optional>
#include <string>

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "auth/auth_runtime.h"
#include "commands/official/auth_flow/sign_in.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_session_reset.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"
#include "logging/redaction_registry.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr LoginFlowNames kWechatPoll{"wechat-poll", "login-wechat-poll", "official-wechat-confirmed"};

std::string text_or_empty(const Json& value, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (auto text = json_non_empty_string(value, key)) return *text;
  return {};
}

// A whole number of the member: an integer JSON number in the signed range.
std::optional<int64_t> whole_number(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    uint64_t n = value->get<uint64_t>();
    if (n > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(n);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  return std::nullopt;
}

void remove_credentials(Json& value) {
  if (value.is_array()) {
    for (Json& element : value) remove_credentials(element);
    return;
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end();) {
    if (it.key() == "auth_payload" || it.key() == "authPayload" || is_credential_member_name(it.key())) {
      it = value.erase(it);
      continue;
    }
    remove_credentials(it.value());
    ++it;
  }
}

Json poll_answer(const std::string& status, const std::string& id, const std::optional<Json>& session, Json raw) {
  return Json{{"success", true},
              {"data",
               {{"status", status},
                {"sessionId", id},
                {"session", session ? *session : Json(nullptr)},
                {"raw", std::move(raw)}}}};
}

// What a confirmation without sign-in data stores: the confirmed record alone.
Status store_confirmation_without_session(AppState& state, const Json& as_read, Json& settings) {
  ZARVO_TRY_ASSIGN(uint64_t generation, advance_auth_generation(state, kWechatPoll.generation_reason));
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, kWechatPoll.update_source, std::nullopt, generation));
  log_official_auth_text(state, "login-success", "mode=wechat-poll sessionAccess=false refreshToken=false expiresAt=0");
  return ok_status();
}

// The poll under the WeChat login lock.
Result<Json> poll_locked(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  const Json record = read_wechat_login_state(as_read).value_or(Json::object());
  std::string id = text_or_empty(payload, {"sessionId"});
  if (id.empty()) id = text_or_empty(record, {"sessionId"});
  if (id.empty()) return Json{{"success", false}, {"error", kWechatSessionIdMissing}};
  const std::string previous = text_ascii_upper(text_or_empty(record, {"status"}));

  if (previous == "CONFIRMED" && text_or_empty(record, {"sessionId"}) == id)
    if (auto session = load_auth_session(as_read)) {
      const Json* raw = find_member(record, "raw");
      return poll_answer("CONFIRMED", id, session, raw ? *raw : Json::object());
    }

  ZARVO_TRY_ASSIGN(Json answer, call_official_api_public(as_read, "GET",
                                                         "/auth/login/wechat/status?session_id=" + percent_encode(id)));
  const Json reply = unwrap_response_data(answer);
  std::string next = text_ascii_upper(text_or_empty(reply, {"status"}));
  if (next.empty()) next = "PENDING";
  if (next != previous || next == "SCANNED" || next == "CONFIRMED")
    log_official_auth_line(state, "wechat-status", "sessionId=" + id + " previous=" + previous + " next=" + next);

  const Json raw = wechat_answer_without_credentials(reply);
  // Until the login is confirmed nothing is stored: the pending record keeps
  // the status of its start.
  if (next != "CONFIRMED") return poll_answer(next, id, std::nullopt, raw);

  Json settings = as_read;
  store_wechat_login_state(settings, id, next, raw);
  std::optional<Json> session;
  if (const Json* sign_in = find_member(reply, "auth_payload"); sign_in && !sign_in->is_null()) {
    ZARVO_TRY_ASSIGN(Json stored, complete_official_login(state, as_read, settings, *sign_in, kWechatPoll));
    session = std::move(stored);
  } else {
    ZARVO_TRY_STATUS(store_confirmation_without_session(state, as_read, settings));
  }
  emit_session_updated(session);
  (void)start_official_refresh_task(state);
  return poll_answer(next, id, session, raw);
}

}  // namespace

Json wechat_login_record(const Json& payload, int64_t now_ms) {
  const Json* enabled = find_member(payload, "enabled");
  const Json* expires = find_member(payload, "expires_in");
  if (!expires) expires = find_member(payload, "expiresIn");
  std::string status = text_or_empty(payload, {"status"});
  return Json{{"enabled", enabled && enabled->is_boolean() ? enabled->get<bool>() : true},
              {"sessionId", text_or_empty(payload, {"session_id", "sessionId"})},
              {"qrContentUrl", text_or_empty(payload, {"qr_content_url", "qrContentUrl", "url"})},
              {"url", text_or_empty(payload, {"url"})},
              {"expiresIn", whole_number(expires).value_or(kWechatLoginDefaultExpiresIn)},
              {"status", status.empty() ? std::string("PENDING") : status},
              {"createdAt", now_ms}};
}

Json wechat_answer_without_credentials(const Json& payload) {
  Json kept = payload;
  remove_credentials(kept);
  return kept;
}

Result<Json> start_wechat_login(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  std::string login_state = text_or_empty(payload, {"state"});
  if (login_state.empty()) login_state = kWechatLoginDefaultState;
  ZARVO_TRY_ASSIGN(Json answer,
                   call_official_api_public(settings, "GET",
                                            "/auth/login/wechat/url?state=" + percent_encode(login_state)));
  Json record = wechat_login_record(unwrap_response_data(answer), now_millis());
  ZARVO_TRY_STATUS(change_store(state, [&](AppStore& store) {
    put_json_value_text(store_settings(store), settings_key::kAuthWechatLogin, record);
    return std::monostate{};
  }));
  return Json{{"success", true}, {"data", std::move(record)}};
}

Result<Json> poll_wechat_login_status(AppState& state, const Json& payload) {
  auto polled = state.wechat_login.with([&](std::monostate&) { return poll_locked(state, payload); });
  if (!polled.ok()) return Error{polled.error()};
  return std::move(*polled);
}

}  // namespace zarvo
