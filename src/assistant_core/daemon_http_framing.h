// The daemon's own HTTP/1.1 framing: reading one request from the bytes a
// connection delivers (head up to CR LF CR LF or LF LF, a body of the
// announced length), parsing the head, cutting the route path, and writing
// a reply with "Connection: close". The texts of the refusals are the
// daemon's own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zarvo {

inline constexpr uint64_t kDaemonMaxBodyBytes = 16777216;
inline constexpr size_t kDaemonMaxHeadBytes = 64 * 1024;
inline constexpr size_t kDaemonMaxHeadLines = 100;
inline constexpr std::string_view kDaemonHeadTooLarge = "HTTP head 超过限制";

struct HttpRequestHead {
  std::string method = "GET";
  std::string target = "/";
  // Lower-cased names, trimmed values; a later line replaces an earlier one.
  std::map<std::string, std::string> headers;
};

HttpRequestHead parse_http_request_head(std::string_view head_text);

// "Content-Length" read as an unsigned decimal number (a leading "+" allowed);
// 0 when missing or unreadable.
uint64_t announced_body_length(const HttpRequestHead& head);

// The reading state of one connection.
struct HttpReadState {
  std::string buffer;
  std::optional<size_t> head_end;
  uint64_t announced = 0;
  uint64_t body_received() const { return head_end ? buffer.size() - *head_end : 0; }
};

enum class HttpReadStep { NeedMore, Complete };

// Appends bytes; Complete once head and announced body are in. Fails with the
// daemon's refusal texts (head or body over the limits).
Result<HttpReadStep> feed_http_bytes(HttpReadState& state, std::string_view bytes);
// The peer closed its side: complete unless fewer body bytes than announced arrived.
Status finish_http_at_eof(const HttpReadState& state);
// A deadline passed before the request was whole.
std::string http_read_timeout_text(const HttpReadState& state);
// The whole buffer must be valid UTF-8 (the decoder's description otherwise).
Status check_http_utf8(std::string_view buffer);

// A request read whole, ready for the routes.
struct HttpRequest {
  std::string request_line;
  std::string raw_target;
  HttpRequestHead head;
  std::string body;
  std::string route_path;
};

// Splits the buffer: request line, head (CR LF turned into LF everywhere), body
// and the route path (target cut before "?" and "#", normalised).
HttpRequest prepare_http_request(std::string_view buffer);

// "HTTP/1.1 <status> <reason>", the headers in order, Content-Length,
// "Connection: close", then the body.
std::string build_http_response(uint16_t status, std::string_view reason,
                                const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body);

}  // namespace zarvo
