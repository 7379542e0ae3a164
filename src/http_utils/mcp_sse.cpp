// MCP request over the SSE transport.
#include "http_utils/mcp_sse.h"

#include "helpers/text_basics.h"
#include "http_utils/curl_text.h"
#include "http_utils/http_helpers.h"
#include "json/json_parse.h"

namespace zarvo {

std::optional<std::string> sse_message_address(std::string_view stream_text) {
  std::string text = utf8_lossy(stream_text);
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_view(line);
    if (!starts_with(line, "data:")) continue;
    std::string_view payload = trim_view(line.substr(5));
    if (auto parsed = parse_bounded_json(payload); parsed.ok()) {
      const Json& value = *parsed;
      if (value.is_object()) {
        auto it = value.find("endpoint");
        if (it == value.end()) it = value.find("url");
        if (it != value.end() && it->is_string() && !is_blank(it->get_ref<const std::string&>()))
          return it->get<std::string>();
      }
      continue;
    }
    if (starts_with(payload, "http://") || starts_with(payload, "https://")) return std::string(payload);
  }
  return std::nullopt;
}

std::string derived_sse_message_address(std::string_view base) {
  std::string_view b = base;
  for (std::string_view ending : {"/sse", "/events", "/stream"}) {
    if (ends_with(b, ending)) {
      b.remove_suffix(ending.size());
      break;
    }
  }
  return std::string(b) + "/message";
}

Result<CurlJsonResponse> probe_sse_endpoint(const std::string& url, const std::string& method, const Json& params,
                                            const std::optional<std::string>& bearer_key) {
  std::string base = trim_trailing_slashes(url);
  CurlTextRequest discovery;
  discovery.method = "GET";
  discovery.url = base;
  discovery.headers = {{"Accept", "text/event-stream"}};
  // An event stream stays open; what arrived within the limit is read, and
  // a failed or timed-out read counts as an empty stream.
  discovery.max_time_seconds = kSseDiscoverySeconds;
  discovery.keep_output_on_failure = true;
  auto stream = curl_request_text(discovery);
  std::optional<std::string> address = sse_message_address(stream.ok() ? *stream : std::string());
  if (!address) address = derived_sse_message_address(base);

  CurlJsonRequest post;
  post.method = "POST";
  post.url = *address;
  post.bearer_key = bearer_key;
  post.body = Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
  post.refresh_on_401 = true;
  post.transport_retry = true;
  return curl_json_request(post);
}

}  // namespace zarvo
