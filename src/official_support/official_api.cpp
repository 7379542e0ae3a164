// The three official request operations and the reply readers.
#include "official_support/official_api.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_401_handler.h"
#include "http_utils/http_helpers.h"
#include "logging/host_log.h"
#include "official_support/official_realm.h"
#include "official_support/official_redaction.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr std::string_view kListKeys[] = {"items",         "data",         "results",
                                          "orders",        "products",     "records",
                                          "usage_records", "call_records", "inference_records",
                                          "logs",          "rows",         "list",
                                          "content",       "transactions", "recent_records"};

std::string request_url(const std::string& root, std::string_view path) {
  size_t first = path.find_first_not_of('/');
  std::string_view rest = first == std::string_view::npos ? std::string_view() : path.substr(first);
  return trim_trailing_slashes(trim_text(root)) + "/" + std::string(rest);
}

// Whether the request carries one of the current session's secrets, which
// then may only go back to the service that issued them.
bool carries_session_secret(const Json& session, const std::optional<std::string>& token,
                            const std::optional<Json>& body) {
  if (token) return true;
  if (!body) return false;
  std::string text = json_compact_text(*body);
  for (const char* member : {"accessToken", "refreshToken", "apiKey"}) {
    auto secret = json_non_empty_string(session, member);
    if (secret && text.find(*secret) != std::string::npos) return true;
  }
  return false;
}

Result<OfficialApiReply> send_official_request(const Json& settings, std::string_view method, std::string_view path,
                                               const std::optional<Json>& body, bool authorized) {
  std::string root = resolve_official_base_url(settings);
  std::string url = request_url(root, path);
  std::optional<std::string> token;
  if (authorized) token = official_session_access_token(settings);
  ZARVO_TRY_STATUS(check_official_destination(settings, root, token, body));

  CurlJsonRequest request;
  request.method = std::string(method);
  request.url = url;
  request.bearer_key = token;
  request.body = body;
  request.timeout_seconds = kOfficialRequestTimeoutSeconds;
  request.max_reply_bytes = kOfficialReplyByteLimit;
  // A public request's 401 is its answer (a refused sign-in or refresh);
  // handing it over would renew the very session being made or renewed.
  request.refresh_on_401 = authorized && official_401_handoff_allowed();
  request.transport_retry = true;
  auto sent = curl_json_request(request);
  // A failure may quote the reply (a body that is not JSON), tokens and all.
  if (!sent.ok()) return Error{redact_official_error(sent.error(), settings)};
  CurlJsonResponse& reply = *sent;
  if (reply.status < 200 || reply.status > 299) official_http_error(settings, method, url, reply.status, reply.body);
  return OfficialApiReply{std::move(reply.body), reply.status};
}

}  // namespace

Status check_official_destination(const Json& settings, const std::string& root,
                                  const std::optional<std::string>& bearer, const std::optional<Json>& body) {
  // A request with neither carries nothing of the account's.
  if (!bearer && !body) return ok_status();
  if (!is_safe_credential_url(root)) return Error{kOfficialUnsafeRootText};
  auto session = load_auth_session(settings);
  if (!session) return ok_status();
  auto session_base = json_non_empty_string(*session, "baseUrl");
  if (!session_base || !carries_session_secret(*session, bearer, body)) return ok_status();
  if (url_origin(*session_base) != url_origin(root)) return Error{kOfficialUnsafeRootText};
  return ok_status();
}

std::optional<std::string> official_secret_for_url(const Json& settings, const std::string& url,
                                                   std::optional<std::string> secret) {
  if (!secret) return std::nullopt;
  if (url_origin(url) != url_origin(resolve_official_base_url(settings))) return std::nullopt;
  if (!check_official_destination(settings, url, secret, std::nullopt).ok()) return std::nullopt;
  return secret;
}

Result<Json> call_official_api_public(const Json& settings, std::string_view method, std::string_view path,
                                      const std::optional<Json>& body) {
  ZARVO_TRY_ASSIGN(OfficialApiReply reply, send_official_request(settings, method, path, body, false));
  return std::move(reply.body);
}

Result<OfficialApiReply> call_official_api_public_with_status(const Json& settings, std::string_view method,
                                                              std::string_view path, const std::optional<Json>& body) {
  return send_official_request(settings, method, path, body, false);
}

Result<OfficialApiReply> call_official_api_authorized(const Json& settings, std::string_view method,
                                                      std::string_view path, const std::optional<Json>& body) {
  return send_official_request(settings, method, path, body, true);
}

void official_http_error(const Json& settings, std::string_view method, std::string_view url, int status,
                         const Json& body) {
  HttpJsonError error = extract_error_message(static_cast<uint16_t>(status), body);
  error.message = redact_official_secrets(error.message, settings);
  error.raw = redact_official_secrets(error.raw, settings);
  log_trace_static(format_http_error_log("official-http", method, url, error));
}

Json unwrap_response_data(const Json& body) {
  if (body.is_object() && body.contains("data") &&
      (body.contains("success") || body.contains("code") || body.contains("message")))
    return body["data"];
  return body;
}

std::optional<std::vector<Json>> extract_list_items(const Json& value) {
  if (value.is_array()) return value.get<std::vector<Json>>();
  if (!value.is_object()) return std::nullopt;
  for (std::string_view key : kListKeys) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    if (auto items = extract_list_items(*it)) return items;
  }
  return std::nullopt;
}

ScopedNoOfficial401Handoff::ScopedNoOfficial401Handoff() { pause_http_401_handoff_on_thread(); }

ScopedNoOfficial401Handoff::~ScopedNoOfficial401Handoff() { resume_http_401_handoff_on_thread(); }

bool official_401_handoff_allowed() { return !http_401_handoff_paused_on_thread(); }

}  // namespace zarvo
