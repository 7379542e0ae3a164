// Fetching the official model list and default models.
#include "official_support/official_model_fetch.h"

#include "helpers/json_members.h"
#include "http_utils/curl_json.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

// The model list is asked for with the session's API key, which may only go
// to a root that may receive credentials and, when the session remembers the
// address it was signed in at, only to that origin.
Result<CurlJsonRequest> model_list_request(const Json& settings) {
  ZARVO_TRY_ASSIGN(std::string root, official_api_root(settings));
  CurlJsonRequest request;
  request.method = "GET";
  request.url = root + "/models";
  request.timeout_seconds = kOfficialRequestTimeoutSeconds;
  request.max_reply_bytes = kOfficialReplyByteLimit;
  request.refresh_on_401 = true;
  request.transport_retry = true;
  request.bearer_key = official_session_api_key(settings);
  ZARVO_TRY_STATUS(check_official_destination(settings, root, request.bearer_key, std::nullopt));
  return request;
}

}  // namespace

std::vector<Json> fetch_official_models(const Json& settings) {
  auto request = model_list_request(settings);
  if (!request.ok()) return read_cached_official_models(settings);
  auto reply = curl_json_request(*request);
  if (!reply.ok()) return read_cached_official_models(settings);
  if (reply->status < 200 || reply->status > 299)
    official_http_error(settings, request->method, request->url, reply->status, reply->body);
  return extract_list_items(reply->body).value_or(std::vector<Json>{});
}

Result<std::vector<Json>> fetch_official_default_models(const Json& settings) {
  ZARVO_TRY_ASSIGN(OfficialApiReply reply, call_official_api_authorized(settings, "GET", "/ai/default-models"));
  return extract_list_items(reply.body).value_or(std::vector<Json>{});
}

}  // namespace zarvo
