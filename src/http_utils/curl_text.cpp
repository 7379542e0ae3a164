// The raw-body curl request, as a request value sent through curl.
#include "http_utils/curl_text.h"

#include "http_utils/curl_exchange.h"

namespace zarvo {

Result<std::string> curl_request_text(const CurlTextRequest& request) {
  HttpExchangeRequest http;
  // The curl child's text road serves configured services only.
  http.address_source = HttpAddressSource::kConfiguredService;
  http.method = request.method;
  http.url = request.url;
  http.bearer_key = request.bearer_key;
  for (const auto& [name, value] : request.headers) http.headers.push_back(name + ": " + value);
  if (request.body) {
    http.headers.push_back("Content-Type: application/json");
    http.body = json_compact_text(*request.body);
  }
  http.max_redirects = kCurlTextMaxRedirects;
  http.connect_timeout_ms = static_cast<long>(kCurlConnectTimeoutSeconds) * 1000;
  unsigned max_time = request.max_time_seconds ? request.max_time_seconds : kCurlDefaultMaxTimeSeconds;
  http.timeout_ms = static_cast<long>(max_time) * 1000;
  http.max_reply_bytes = request.max_reply_bytes;
  HttpReply reply = send_http_through_curl(http);
  if (reply.ok()) return std::move(reply.body);
  if (request.keep_output_on_failure && !reply.body.empty()) return std::move(reply.body);
  return Error{reply.failure_detail};
}

}  // namespace zarvo
