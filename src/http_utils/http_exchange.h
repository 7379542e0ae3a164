// One HTTP exchange as a value, sent in process by libcurl: the method, the
// address, the headers, a body or a multipart form, and the rules the
// exchange keeps (time-outs in milliseconds, the protocols it may speak, the
// redirects it follows, the origin the key may reach, the most reply bytes it
// keeps, the flag that stops it). Every in-process exchange of the program is
// one of these; the curl child process sends the same value
// (curl_exchange.h, under curl_text.h; curl_json.h keeps its JSON road).
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// One part of a multipart form: a field, or a file when it has a file name.
// With `data_fd` the part's bytes are read from that open file as they are
// sent, never from a name: the descriptor the caller opened and judged, which
// it keeps open until the exchange ends. Its size is taken from the
// descriptor when the exchange starts; a file cut short or grown meanwhile
// fails the exchange with the reason.
struct HttpFormPart {
  std::string name;
  std::string data;
  std::optional<std::string> file_name;
  std::optional<std::string> content_type;
  std::optional<int> data_fd;
};

// Where a request's address comes from, which every request states; the
// road refuses one that does not (CONTRIBUTING's list of outbound addresses
// holds every request's row, tests/layers/http_address_road_test.cpp keeps
// the code to it):
// - a service the person configured (a model provider, the voice gateway, an
//   MCP server switched on), or one of the app's own fixed services (the
//   official service, GitHub's marketplaces, the update feed): the address is
//   built from settings or from the app, never from a payload, which may at
//   most name a path on it;
// - an address from outside (a payload of the model or of a local program, a
//   page, a record the agent's commands can rewrite) judged by the web
//   access's rules: public addresses only, every connection checked by
//   `may_connect`. Such a request is sent in process whole, never as a stream
//   or through the curl child, which check no connection.
enum class HttpAddressSource { kUnstated, kConfiguredService, kJudgedWebAddress };

inline constexpr long kHttpDefaultConnectTimeoutMs = 30000;
inline constexpr size_t kHttpDefaultMaxReplyBytes = 32u * 1024u * 1024u;

struct HttpExchangeRequest {
  // Whose address `url` is (above).
  HttpAddressSource address_source = HttpAddressSource::kUnstated;
  // A body or a form is posted when the method is GET or POST.
  std::string method = "GET";
  std::string url;
  // "Name: value" lines.
  std::vector<std::string> headers;
  // Sent as is; a form, when it has parts, is sent instead.
  std::optional<std::string> body;
  std::vector<HttpFormPart> form;
  long connect_timeout_ms = kHttpDefaultConnectTimeoutMs;
  // The whole exchange; 0: no limit (an event stream, which the cancel ends).
  long timeout_ms = 0;
  // libcurl's protocol list, for the first address and for redirects (an
  // empty redirect list: the same as the first).
  std::string protocols = "http,https";
  std::string redirect_protocols;
  // 0: a redirect is answered as it came, not followed.
  long max_redirects = 0;
  // Sent as "Authorization: Bearer <key>" only to `key_origin` (empty: the
  // origin of `url`); a redirect to another origin goes without it.
  std::optional<std::string> bearer_key;
  std::string key_origin;
  // A reply body longer than this stops the exchange (kOverCap), or, with
  // `cut_at_cap`, ends it with the first `max_reply_bytes` kept (`body_cut`).
  size_t max_reply_bytes = kHttpDefaultMaxReplyBytes;
  bool cut_at_cap = false;
  // When set, the body goes here piece by piece instead of being kept; false
  // stops the exchange. The cap still counts every byte unless the sink
  // bounds what it holds itself (`sink_bounds_itself`).
  std::function<bool(std::string_view)> on_body;
  bool sink_bounds_itself = false;
  // Each header line of each response, as it arrives.
  std::function<void(std::string_view)> on_header;
  // Set: the exchange ends within a second (`cancelled`). The stop flag of the
  // calling thread's work (cancel_scope.h) ends it as well.
  const std::atomic<bool>* cancel = nullptr;
  std::string user_agent;
  // Hosts reached without the proxy the environment names.
  std::string no_proxy;
  // No proxy at all, whatever the environment names.
  bool no_proxy_at_all = false;
  // "host:port:address[,address]" entries: the addresses the host stands
  // for, asked of no resolver.
  std::vector<std::string> pinned_addresses;
  // Asked before each socket is opened; false refuses the connection.
  std::function<bool(const sockaddr& address)> may_connect;
};

// kCutShort: the connection broke off before the body was whole (a resume
// may fetch the rest).
enum class HttpFailure { kNone, kTimedOut, kCancelled, kOverCap, kSinkStopped, kCutShort, kOther };

struct HttpReply {
  HttpFailure failure = HttpFailure::kNone;
  // What libcurl wrote about the failure, and its short text for the code.
  std::string failure_detail;
  std::string failure_text;
  // The status of the last response (0 when none arrived) and its body.
  long status = 0;
  std::string body;
  // The reply's Content-Type, and the address a redirect that was not
  // followed names (empty when none).
  std::string content_type;
  std::string redirect_url;
  // The final response's headers had all arrived (a failure came in its body).
  bool headers_done = false;
  bool body_cut = false;
  bool ok() const { return failure == HttpFailure::kNone; }
};

// Why the road does not send the request: its address source unstated, or a
// web address on a road that checks no connection (`checks_connections`
// false) or without its check. None when it may go.
std::optional<std::string> unsent_address_reason(const HttpExchangeRequest& request, bool checks_connections);

// Sends the request in process and waits for its end.
HttpReply send_http_in_process(const HttpExchangeRequest& request);

// The program ends: every exchange sending a file (a form part with
// `data_fd`) stops within a second (kCancelled) and none starts after, so
// an upload to a slow service never holds the end.
void stop_file_uploads();
bool file_uploads_stopped();
// A pause between an upload's attempts: `pause`, or less once the uploads
// stop (true then).
bool pause_unless_uploads_stop(std::chrono::milliseconds pause);

// The request has a key and its address is on the key's origin.
bool bearer_key_may_go(const HttpExchangeRequest& request);

// "scheme://host:port" in lower case with the scheme's default port written
// out, or empty for text that is no absolute address.
std::string http_origin_of(const std::string& url);

// `text` percent-encoded for a query value.
std::string url_query_escaped(std::string_view text);

}  // namespace zarvo
